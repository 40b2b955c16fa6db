# fuzz_sepsettings: bytes as the separation settings, the plate table and the printer's two
# records in the settings store, read by the separations tool's setup command and print hook 7.
if(TARGET separator_pack)
  add_executable(fuzz_sepsettings "${CMAKE_CURRENT_LIST_DIR}/fuzz_sepsettings.cpp")
  target_link_libraries(fuzz_sepsettings PRIVATE dxhostapp)
  set(sep_tools "${CMAKE_BINARY_DIR}/fuzz/sepsettings-tools")
  target_compile_definitions(fuzz_sepsettings PRIVATE FUZZ_SEP_TOOLS="${sep_tools}")
  add_custom_command(OUTPUT "${sep_tools}/separatr.dxt"
    COMMAND "${CMAKE_COMMAND}" -E copy "$<TARGET_PROPERTY:separator,DX_TOOL_FILE>" "${sep_tools}/separatr.dxt"
    DEPENDS "$<TARGET_PROPERTY:separator,DX_TOOL_FILE>" separator_pack)
  add_custom_target(fuzz_sepsettings_tools DEPENDS "${sep_tools}/separatr.dxt")
  add_dependencies(fuzz_sepsettings fuzz_sepsettings_tools)
  target_link_options(fuzz_sepsettings PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_sepsettings PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
endif()
