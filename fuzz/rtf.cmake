# fuzz_rtf: RTF files through the RTF tool's import into the host: the tables, the control
# words, chunks and blocks.
if(TARGET rtf_reader AND TARGET rtfport_pack)
  add_executable(fuzz_rtf "${CMAKE_CURRENT_LIST_DIR}/fuzz_rtf.cpp")
  target_link_libraries(fuzz_rtf PRIVATE dxhostapp)
  set(rtf_tools "${CMAKE_BINARY_DIR}/fuzz/rtf-tools")
  target_compile_definitions(fuzz_rtf PRIVATE FUZZ_RTF_TOOLS="${rtf_tools}")
  add_custom_command(OUTPUT "${rtf_tools}/rtfport.dxt"
    COMMAND "${CMAKE_COMMAND}" -E copy "$<TARGET_PROPERTY:rtfport,DX_TOOL_FILE>" "${rtf_tools}/rtfport.dxt"
    DEPENDS "$<TARGET_PROPERTY:rtfport,DX_TOOL_FILE>" rtfport_pack)
  add_custom_target(fuzz_rtf_tools DEPENDS "${rtf_tools}/rtfport.dxt")
  add_dependencies(fuzz_rtf fuzz_rtf_tools)
  target_link_options(fuzz_rtf PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_rtf PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
endif()
