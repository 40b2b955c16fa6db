# fuzz_extrude_text: extruded objects built from bytes (their +38 and +40 words, the parameter
# object's kind and data size) told that their text was edited, with every tool of the build
# loaded.
add_executable(fuzz_extrude_text "${CMAKE_CURRENT_LIST_DIR}/fuzz_extrude_text.cpp")
target_link_libraries(fuzz_extrude_text PRIVATE dxhostapp)
target_compile_definitions(fuzz_extrude_text PRIVATE DX_TOOL_DIR="${DX_TOOL_DIR}")
target_link_options(fuzz_extrude_text PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_extrude_text PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
