# bench_toolsift: the tool picker's reading of tool files (the probe modules of the tests) beside
# the container library's reading of the same files. No Debian library reads these resource
# tables in-process, so the container reader, which checks far more, is the reference.
if(TARGET probe_pack AND TARGET probe2_pack)
  add_executable(bench_toolsift "${CMAKE_CURRENT_LIST_DIR}/bench_toolsift.cpp")
  target_link_libraries(bench_toolsift PRIVATE toolsift_core dxne dxhostapp benchmark::benchmark)
  target_compile_definitions(bench_toolsift PRIVATE DX_TEST_TOOL_DIR="${DX_TEST_TOOL_DIR}")
  add_dependencies(bench_toolsift probe_pack probe2_pack)
endif()
