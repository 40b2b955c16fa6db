# fuzz_tabruler: text object data from bytes (any text and block lengths, extension part lengths,
# tabLength and stop count) read as the text ruler reads a selected text's paragraph: by its
# reading routine, and by the tool itself through the host while its window is open.
add_executable(fuzz_tabruler "${CMAKE_CURRENT_LIST_DIR}/fuzz_tabruler.cpp")
target_link_libraries(fuzz_tabruler PRIVATE tabruler_core dxhostapp)
target_compile_definitions(fuzz_tabruler PRIVATE DX_TOOL_DIR="${DX_TOOL_DIR}")
target_link_options(fuzz_tabruler PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_tabruler PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
