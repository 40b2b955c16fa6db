# fuzz_stroke: any points as a pressure pen stroke's way (with any settings and pressures), its
# edges fitted by the host's curve fit, and both outline forms built from what comes back.
add_executable(fuzz_stroke "${CMAKE_CURRENT_LIST_DIR}/fuzz_stroke.cpp")
target_link_libraries(fuzz_stroke PRIVATE inkflow_core dxhostapp)
target_link_options(fuzz_stroke PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_stroke PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
