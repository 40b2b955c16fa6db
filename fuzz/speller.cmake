# fuzz_speller: dictionary files from bytes (headers whose sizes lie, entries without ends,
# groups that overflow, keys out of order) opened, searched on file and in memory, words
# checked and learned, the user list walked; or running text from bytes checked word by word
# against the dictionary the build makes from the system word list.
if(TARGET speller_core)
  add_executable(fuzz_speller "${CMAKE_CURRENT_LIST_DIR}/fuzz_speller.cpp")
  target_link_libraries(fuzz_speller PRIVATE speller_core dxhostapp)
  target_link_options(fuzz_speller PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_speller PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
  target_compile_definitions(fuzz_speller PRIVATE SPELLER_DICTIONARY="${DX_TOOL_DIR}/DRAXEL.DIC")
  if(TARGET speller_dictionaries)
    add_dependencies(fuzz_speller speller_dictionaries)
  endif()
endif()
