# fuzz_speller: dictionary files from bytes (headers whose sizes lie, entries without ends,
# groups that overflow, keys out of order) opened, searched on file and in memory, words
# checked and learned, the user list walked; or running text from bytes checked word by word
# against the dictionary the build makes from the system word list.
# fuzz_speller_user: user environment files from bytes (sizes that lie, lists without ends)
# opened with the built dictionary, their words added, ignored, deleted, listed and saved; or
# the stored configuration and options records read by an open.
if(TARGET speller_core)
  foreach(target fuzz_speller fuzz_speller_user)
    add_executable(${target} "${CMAKE_CURRENT_LIST_DIR}/${target}.cpp")
    target_link_libraries(${target} PRIVATE speller_core dxhostapp)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
    target_compile_definitions(${target} PRIVATE SPELLER_DICTIONARY="${DX_TOOL_DIR}/DRAXEL.DIC")
    if(TARGET speller_dictionaries)
      add_dependencies(${target} speller_dictionaries)
    endif()
  endforeach()
endif()
