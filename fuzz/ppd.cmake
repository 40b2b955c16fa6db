# fuzz_ppd: bytes as a printer's PPD file, queried with keywords and screen options from the bytes
# (keyword starts, comment lines, quoted values over lines, values past every buffer).
if(TARGET separator_core)
  add_executable(fuzz_ppd "${CMAKE_CURRENT_LIST_DIR}/fuzz_ppd.cpp")
  target_link_libraries(fuzz_ppd PRIVATE separator_core dxhostapp)
  target_link_options(fuzz_ppd PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_ppd PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
endif()
