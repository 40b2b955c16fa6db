# fuzz_gradient: gradient records and short blocks as fill object data, drawn through each
# confinement strategy into the host's small drawing window and swapped twice; refitted; and as
# saved items through the manager's load, the palette's swatches and its comparison.
if(TARGET rampfill_core AND TARGET dx_fills_common)
  add_executable(fuzz_gradient "${CMAKE_CURRENT_LIST_DIR}/fuzz_gradient.cpp"
                 "${CMAKE_SOURCE_DIR}/fills/rampfill/gradient_palette.cpp" "${CMAKE_SOURCE_DIR}/fills/rampfill/gradient_manager.cpp")
  target_include_directories(fuzz_gradient PRIVATE "${CMAKE_SOURCE_DIR}/fills/rampfill")
  target_link_libraries(fuzz_gradient PRIVATE rampfill_core dx_fills_common dxshapehub dxhostapp)
  target_link_options(fuzz_gradient PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_gradient PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
endif()
