# fuzz_envelope_rebuild: TM_REBUILD_ENVELOPE as a foreign file's import sends it, with the outline
# and the target built from bytes (kinds, point counts 0 to 64 that may not fit their data,
# repeated and huge points, nested groups): the rebuild, the build under it, the orientation.
add_executable(fuzz_envelope_rebuild "${CMAKE_CURRENT_LIST_DIR}/fuzz_envelope_rebuild.cpp")
target_link_libraries(fuzz_envelope_rebuild PRIVATE dx_envelope_core dxhostapp)
target_link_options(fuzz_envelope_rebuild PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_envelope_rebuild PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
