# bench_trace: the auto-trace's TraceSelection through the real host beside potrace_trace on the
# same pictures (500, 1000 and 2000 pixels a side); the ratio per size is printed at the end.
# potrace is linked here and in the tracer's tests only, never into the tool.
if(TARGET tracer_core)
  find_library(DXBENCH_POTRACE potrace)
  if(DXBENCH_POTRACE)
    add_executable(bench_trace "${CMAKE_CURRENT_LIST_DIR}/bench_trace.cpp")
    target_link_libraries(bench_trace PRIVATE tracer_core dxshapehub dxhostapp benchmark::benchmark ${DXBENCH_POTRACE})
  endif()
endif()
