# fuzz_arrow: arrowhead records as documents bring them (any flags, angles, lengths and ratios)
# through the arrowhead manager's handle points, hit test and every drag step, and drawn by the
# host's HostDrawArrowHead and on a document line that carries the record.
add_executable(fuzz_arrow "${CMAKE_CURRENT_LIST_DIR}/fuzz_arrow.cpp")
target_link_libraries(fuzz_arrow PRIVATE arrow_edit dxhostapp)
target_link_options(fuzz_arrow PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_arrow PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
