# fuzz_hatch: flat hatches (as stored items and as TM_UNFLATTEN blocks), hatch fill records and
# shape data through unflatten, generation, drawing and byte swapping, on a host of its own.
if(TARGET hatch_core AND TARGET dx_fills_common)
  add_executable(fuzz_hatch "${CMAKE_CURRENT_LIST_DIR}/fuzz_hatch.cpp" "${CMAKE_SOURCE_DIR}/fills/hatch/hatch_store.cpp")
  target_include_directories(fuzz_hatch PRIVATE "${CMAKE_SOURCE_DIR}/fills/hatch")
  target_link_libraries(fuzz_hatch PRIVATE hatch_core dx_fills_common dxhostapp)
  target_link_options(fuzz_hatch PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_hatch PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
endif()
