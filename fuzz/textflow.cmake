# fuzz_textflow: chains of linked text frames whose link records the input writes (missing
# objects, a `next` that is no text, cycles, self links) through the text utilities' link-handle
# hit test, the handle drawing and the flow between frames, and the repair pass over all layers.
if(TARGET typespec AND TARGET typespec_pack)
  add_executable(fuzz_textflow "${CMAKE_CURRENT_LIST_DIR}/fuzz_textflow.cpp")
  target_link_libraries(fuzz_textflow PRIVATE dxhostapp typespec_core)
  set(textflow_tools "${CMAKE_BINARY_DIR}/fuzz/textflow-tools")
  target_compile_definitions(fuzz_textflow PRIVATE FUZZ_TEXTFLOW_TOOLS="${textflow_tools}")
  add_custom_command(OUTPUT "${textflow_tools}/typespec.dxt"
    COMMAND "${CMAKE_COMMAND}" -E copy "$<TARGET_PROPERTY:typespec,DX_TOOL_FILE>" "${textflow_tools}/typespec.dxt"
    DEPENDS "$<TARGET_PROPERTY:typespec,DX_TOOL_FILE>" typespec_pack)
  add_custom_target(fuzz_textflow_tools DEPENDS "${textflow_tools}/typespec.dxt")
  add_dependencies(fuzz_textflow fuzz_textflow_tools)
  target_link_options(fuzz_textflow PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_textflow PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
endif()
