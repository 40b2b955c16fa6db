# The dxhost script reader: scripts are files a user hands to `dxhost run`.
add_executable(fuzz_hostscript fuzz_hostscript.cpp)
target_link_libraries(fuzz_hostscript PRIVATE dxhostapp)
target_link_options(fuzz_hostscript PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_hostscript PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
