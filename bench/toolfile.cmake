# bench_toolfile: loading and resolving a tool file (the probe module of the tests).
if(TARGET probe_pack)
  add_executable(bench_toolfile "${CMAKE_CURRENT_LIST_DIR}/bench_toolfile.cpp")
  target_link_libraries(bench_toolfile PRIVATE dxwin dxne benchmark::benchmark ${CMAKE_DL_LIBS})
  target_compile_definitions(bench_toolfile PRIVATE DX_TEST_TOOL_DIR="${DX_TEST_TOOL_DIR}")
  add_dependencies(bench_toolfile probe_pack)
endif()
