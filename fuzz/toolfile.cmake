# fuzz_toolfile: the tool-file container reader (tools/ne).
add_executable(fuzz_toolfile "${CMAKE_CURRENT_LIST_DIR}/fuzz_toolfile.cpp")
target_link_libraries(fuzz_toolfile PRIVATE dxne)
target_link_options(fuzz_toolfile PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_toolfile PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
