# fuzz_pcx: PCX files through the PCX tool's file layer (the header check and the reader) and
# through the real tool's import into the host.
if(TARGET pcx_file AND TARGET pcxport_pack)
  add_executable(fuzz_pcx "${CMAKE_CURRENT_LIST_DIR}/fuzz_pcx.cpp")
  target_link_libraries(fuzz_pcx PRIVATE pcx_file dxhostapp)
  set(pcx_tools "${CMAKE_BINARY_DIR}/fuzz/pcx-tools")
  target_compile_definitions(fuzz_pcx PRIVATE FUZZ_PCX_TOOLS="${pcx_tools}")
  add_custom_command(OUTPUT "${pcx_tools}/pcxport.dxt"
    COMMAND "${CMAKE_COMMAND}" -E copy "$<TARGET_PROPERTY:pcxport,DX_TOOL_FILE>" "${pcx_tools}/pcxport.dxt"
    DEPENDS "$<TARGET_PROPERTY:pcxport,DX_TOOL_FILE>" pcxport_pack)
  add_custom_target(fuzz_pcx_tools DEPENDS "${pcx_tools}/pcxport.dxt")
  add_dependencies(fuzz_pcx fuzz_pcx_tools)
  target_link_options(fuzz_pcx PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_pcx PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
endif()
