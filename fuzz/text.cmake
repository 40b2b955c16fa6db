# fuzz_text: plain-text files through the text tool's import into the host: chunks, line ends
# and blocks.
if(TARGET dx_textblocks AND TARGET textport_pack)
  add_executable(fuzz_text "${CMAKE_CURRENT_LIST_DIR}/fuzz_text.cpp")
  target_link_libraries(fuzz_text PRIVATE dxhostapp)
  set(text_tools "${CMAKE_BINARY_DIR}/fuzz/text-tools")
  target_compile_definitions(fuzz_text PRIVATE FUZZ_TEXT_TOOLS="${text_tools}")
  add_custom_command(OUTPUT "${text_tools}/textport.dxt"
    COMMAND "${CMAKE_COMMAND}" -E copy "$<TARGET_PROPERTY:textport,DX_TOOL_FILE>" "${text_tools}/textport.dxt"
    DEPENDS "$<TARGET_PROPERTY:textport,DX_TOOL_FILE>" textport_pack)
  add_custom_target(fuzz_text_tools DEPENDS "${text_tools}/textport.dxt")
  add_dependencies(fuzz_text fuzz_text_tools)
  target_link_options(fuzz_text PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_text PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
endif()
