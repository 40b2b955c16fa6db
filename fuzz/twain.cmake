# fuzz_twain: a scanner source answering the scan tool's transfer from the input (picture
# information, buffer sizes, palettes, flavor containers, strips and return codes).
if(TARGET dx_scan_core)
  add_executable(fuzz_twain "${CMAKE_CURRENT_LIST_DIR}/fuzz_twain.cpp")
  target_link_libraries(fuzz_twain PRIVATE dx_scan_core dxhostapp)
  target_link_options(fuzz_twain PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_twain PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
endif()
