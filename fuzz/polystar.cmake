# The polygon and star tools' reader of their stored settings (records of the settings store).
add_executable(fuzz_polystar fuzz_polystar.cpp)
target_link_libraries(fuzz_polystar PRIVATE polystar_core)
target_link_options(fuzz_polystar PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_polystar PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
