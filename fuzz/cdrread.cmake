# CDR files through cdrread's reader into the filter bridge and a running host; seeded from the
# project's CDR writer (fuzz/corpus/cdrread, made by cdrmake from import/cdrread/testdata and the
# gallery's description).
add_executable(fuzz_cdrread "${CMAKE_CURRENT_LIST_DIR}/fuzz_cdrread.cpp")
target_link_libraries(fuzz_cdrread PRIVATE cdrread_core fltrhost_core dxhostapp)
target_link_options(fuzz_cdrread PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_cdrread PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
