# fuzz_envelope: enveloped trees from bytes (kinds, looping chains and links, point counts that do
# not fit, short trailers, groups holding themselves): the tree operations and the mapping.
add_executable(fuzz_envelope "${CMAKE_CURRENT_LIST_DIR}/fuzz_envelope.cpp")
target_link_libraries(fuzz_envelope PRIVATE dx_envelope_core dxhostapp)
target_link_options(fuzz_envelope PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_envelope PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
