# fuzz_pnm: the scanner stand-in's Netpbm reader and its scanner description reader.
if(TARGET dx_twain_scanner)
  add_executable(fuzz_pnm "${CMAKE_CURRENT_LIST_DIR}/fuzz_pnm.cpp")
  target_link_libraries(fuzz_pnm PRIVATE dx_twain_scanner)
  target_include_directories(fuzz_pnm PRIVATE "${CMAKE_SOURCE_DIR}/platform/twain")
  target_link_options(fuzz_pnm PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_pnm PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
endif()
