# fuzz_iges: bytes as an IGES file through igesout's TM_IMPORT on a running host with the
# build's tools: hostile counts, pointers, Holleriths and line strides. Seeded from the
# exporter's golden file and the reader tests' shapes (fuzz/corpus/iges).
if(TARGET igesout)
  add_executable(fuzz_iges "${CMAKE_CURRENT_LIST_DIR}/fuzz_iges.cpp")
  target_link_libraries(fuzz_iges PRIVATE dxhostapp)
  target_compile_definitions(fuzz_iges PRIVATE DX_TOOL_DIR="${DX_TOOL_DIR}")
  target_link_options(fuzz_iges PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_iges PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
  add_dependencies(fuzz_iges igesout_pack)
endif()
