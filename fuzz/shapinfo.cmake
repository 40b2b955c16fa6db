# fuzz_shapinfo: objects of every kind the object specifications tool reads (text, bitmap, line,
# paths, groups) with arbitrary headers and data, loaded into its record and creation records.
add_executable(fuzz_shapinfo "${CMAKE_CURRENT_LIST_DIR}/fuzz_shapinfo.cpp")
target_link_libraries(fuzz_shapinfo PRIVATE shapinfo_core dxhostapp)
target_link_options(fuzz_shapinfo PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_shapinfo PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
