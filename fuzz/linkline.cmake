# fuzz_linkline: documents of connector objects from bytes (looping chains, short link records,
# counts that do not fit, groups holding themselves): recognition, chains, hits, swaps.
add_executable(fuzz_linkline "${CMAKE_CURRENT_LIST_DIR}/fuzz_linkline.cpp")
target_link_libraries(fuzz_linkline PRIVATE linkline_core dxhostapp)
target_link_options(fuzz_linkline PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_linkline PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
