# Search & Replace and the spelling checker read the stored text of every text the drawing holds
# (and of the texts other objects carry), which documents and other tools bring.
if(TARGET findswap_core AND TARGET dx_textcommon)
  add_executable(fuzz_findswap "${CMAKE_CURRENT_LIST_DIR}/fuzz_findswap.cpp")
  target_link_libraries(fuzz_findswap PRIVATE findswap_core dx_textcommon dxhostapp)
  target_link_options(fuzz_findswap PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_findswap PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
endif()
