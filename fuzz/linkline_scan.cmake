# fuzz_linkline_scan: documents of linked objects, connectors, link records and chains from bytes
# (stale numbers, looping chains, records that do not fit, groups holding themselves): the
# document scan, copies reported and fixed up, unlinking, conversion and snapshot collection.
add_executable(fuzz_linkline_scan "${CMAKE_CURRENT_LIST_DIR}/fuzz_linkline_scan.cpp")
target_link_libraries(fuzz_linkline_scan PRIVATE linkline_core dxhostapp)
target_link_options(fuzz_linkline_scan PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_linkline_scan PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
