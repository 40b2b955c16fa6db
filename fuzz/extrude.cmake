# fuzz_extrude: outlines from bytes (degenerate, zero-length, repeated and huge coordinates, open
# and closed, up to a few hundred segments) through the tiny-segment cleanup, the split and the
# face order of the faces its pieces give.
add_executable(fuzz_extrude "${CMAKE_CURRENT_LIST_DIR}/fuzz_extrude.cpp")
target_link_libraries(fuzz_extrude PRIVATE dx_extrude_core dxhostapp)
target_link_options(fuzz_extrude PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_extrude PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
