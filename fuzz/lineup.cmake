# The alignment settings as stored in a host value: any 32 bits must read as valid settings that
# write back to a value reading the same.
add_executable(fuzz_lineup_settings fuzz_lineup_settings.cpp)
target_link_libraries(fuzz_lineup_settings PRIVATE lineup_core)
target_link_options(fuzz_lineup_settings PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_lineup_settings PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
