# Profile files (WIN.INI and private INI files) of arbitrary content: listing, reading, writing.
add_executable(fuzz_profile fuzz_profile.cpp)
target_link_libraries(fuzz_profile PRIVATE dxwin)
target_link_options(fuzz_profile PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_profile PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
