# fuzz_cube: a cube's stored corners and bounds (as documents bring them in) drawn, outlined,
# transformed and stacked for conversion.
add_executable(fuzz_cube "${CMAKE_CURRENT_LIST_DIR}/fuzz_cube.cpp")
target_link_libraries(fuzz_cube PRIVATE cube_core dxhostapp)
target_link_options(fuzz_cube PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_cube PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
