# fuzz_twinline: parallel-line object data, stored default items and blocks of the older layout
# (documents and the settings store bring them in), drawn, outlined and converted.
add_executable(fuzz_twinline "${CMAKE_CURRENT_LIST_DIR}/fuzz_twinline.cpp")
target_link_libraries(fuzz_twinline PRIVATE twinline_core dxhostapp)
target_link_options(fuzz_twinline PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_twinline PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
