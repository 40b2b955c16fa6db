# fuzz_style: a stored list of text style sets from bytes (any count, names of any length):
# converted from the other byte order in place through the host's HostSwapRecord, described, and,
# as the document's list, read by the tool (submenu, Edit dialog, TM_SWAP_TOOL_DATA).
add_executable(fuzz_style "${CMAKE_CURRENT_LIST_DIR}/fuzz_style.cpp")
target_link_libraries(fuzz_style PRIVATE style_core dxhostapp)
target_compile_definitions(fuzz_style PRIVATE DX_TOOL_DIR="${DX_TOOL_DIR}")
target_link_options(fuzz_style PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_style PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
