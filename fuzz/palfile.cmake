# fuzz_palfile: colour set files (both forms) read through the host's file services, and the
# same bytes pasted as the clipboard's block of colour records.
if(TARGET huebook_core)
  add_executable(fuzz_palfile "${CMAKE_CURRENT_LIST_DIR}/fuzz_palfile.cpp")
  target_link_libraries(fuzz_palfile PRIVATE huebook_core dxhostapp)
  target_link_options(fuzz_palfile PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_palfile PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
endif()
