# fuzz_bmp: Windows and OS/2 bitmaps through the bitmap tool's import into the host (headers,
# palettes, rows and the RLE codes).
if(TARGET bmp_rle AND TARGET bmpport_pack)
  add_executable(fuzz_bmp "${CMAKE_CURRENT_LIST_DIR}/fuzz_bmp.cpp")
  target_link_libraries(fuzz_bmp PRIVATE bmp_rle dxhostapp)
  set(bmp_tools "${CMAKE_BINARY_DIR}/fuzz/bmp-tools")
  target_compile_definitions(fuzz_bmp PRIVATE FUZZ_BMP_TOOLS="${bmp_tools}")
  add_custom_command(OUTPUT "${bmp_tools}/bmpport.dxt"
    COMMAND "${CMAKE_COMMAND}" -E copy "$<TARGET_PROPERTY:bmpport,DX_TOOL_FILE>" "${bmp_tools}/bmpport.dxt"
    DEPENDS "$<TARGET_PROPERTY:bmpport,DX_TOOL_FILE>" bmpport_pack)
  add_custom_target(fuzz_bmp_tools DEPENDS "${bmp_tools}/bmpport.dxt")
  add_dependencies(fuzz_bmp fuzz_bmp_tools)
  target_link_options(fuzz_bmp PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_bmp PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
endif()
