# fuzz_wmf: metafile bytes through the metafile tool three ways: as a file imported with TM_IMPORT,
# as bits in memory with TM_CONVERT, and as a metafile picture pasted with -29; what the import
# made is exported again as a metafile (the recording DC, LINKHOST and the header check).
if(TARGET wmfport_pack)
  add_executable(fuzz_wmf "${CMAKE_CURRENT_LIST_DIR}/fuzz_wmf.cpp")
  target_link_libraries(fuzz_wmf PRIVATE dxhostapp)
  set(wmf_tools "${CMAKE_BINARY_DIR}/fuzz/wmf-tools")
  target_compile_definitions(fuzz_wmf PRIVATE FUZZ_WMF_TOOLS="${wmf_tools}")
  add_custom_command(OUTPUT "${wmf_tools}/wmfport.dxt"
    COMMAND "${CMAKE_COMMAND}" -E copy "$<TARGET_PROPERTY:wmfport,DX_TOOL_FILE>" "${wmf_tools}/wmfport.dxt"
    DEPENDS "$<TARGET_PROPERTY:wmfport,DX_TOOL_FILE>" wmfport_pack)
  add_custom_target(fuzz_wmf_tools DEPENDS "${wmf_tools}/wmfport.dxt")
  add_dependencies(fuzz_wmf fuzz_wmf_tools)
  target_link_options(fuzz_wmf PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_wmf PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
endif()
