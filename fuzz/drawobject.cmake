# fuzz_drawobject: object headers and data (as files and the clipboard bring them in) drawn
# through the host's procedure tables.
add_executable(fuzz_drawobject "${CMAKE_CURRENT_LIST_DIR}/fuzz_drawobject.cpp")
target_link_libraries(fuzz_drawobject PRIVATE dxhostapp)
target_link_options(fuzz_drawobject PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_drawobject PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
