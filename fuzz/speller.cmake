# fuzz_speller: dictionary files from bytes (headers whose sizes lie, entries without ends,
# groups that overflow, keys out of order) opened, searched on file and in memory, words
# checked and learned, the user list walked.
if(TARGET speller_core)
  add_executable(fuzz_speller "${CMAKE_CURRENT_LIST_DIR}/fuzz_speller.cpp")
  target_link_libraries(fuzz_speller PRIVATE speller_core dxhostapp)
  target_link_options(fuzz_speller PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_speller PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
endif()
