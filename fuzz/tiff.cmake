# fuzz_tiff: TIFF files through the TIFF tool's library (open, every image's geometry, palette
# and rows) and through the real tool's import into the host.
if(TARGET tiff_lib AND TARGET tiffport_pack)
  add_executable(fuzz_tiff "${CMAKE_CURRENT_LIST_DIR}/fuzz_tiff.cpp")
  target_link_libraries(fuzz_tiff PRIVATE tiff_lib dxhostapp)
  set(tiff_tools "${CMAKE_BINARY_DIR}/fuzz/tiff-tools")
  target_compile_definitions(fuzz_tiff PRIVATE FUZZ_TIFF_TOOLS="${tiff_tools}")
  add_custom_command(OUTPUT "${tiff_tools}/tiffport.dxt"
    COMMAND "${CMAKE_COMMAND}" -E copy "$<TARGET_PROPERTY:tiffport,DX_TOOL_FILE>" "${tiff_tools}/tiffport.dxt"
    DEPENDS "$<TARGET_PROPERTY:tiffport,DX_TOOL_FILE>" tiffport_pack)
  add_custom_target(fuzz_tiff_tools DEPENDS "${tiff_tools}/tiffport.dxt")
  add_dependencies(fuzz_tiff fuzz_tiff_tools)
  target_link_options(fuzz_tiff PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_tiff PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
endif()
