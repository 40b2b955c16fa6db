# fuzz_patfile: `.pat` files read by the pattern manager through the host's file services, and the
# same bytes as a spray nozzle record drawn, copied for the editor and trimmed.
if(TARGET tilebook_core AND TARGET nozzles_core)
  add_executable(fuzz_patfile "${CMAKE_CURRENT_LIST_DIR}/fuzz_patfile.cpp")
  target_link_libraries(fuzz_patfile PRIVATE tilebook_core nozzles_core dxhostapp)
  target_link_options(fuzz_patfile PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_patfile PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
endif()
