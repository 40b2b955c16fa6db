# The parallel-line offset geometry (run on every redraw and rubber-band step) beside a plain
# one-sided per-segment mitre offset in doubles on the same polylines and distances.
if(TARGET twinline_core)
  add_executable(bench_twinline ${CMAKE_CURRENT_LIST_DIR}/bench_twinline.cpp)
  target_link_libraries(bench_twinline PRIVATE twinline_core dxhostapp benchmark::benchmark)
endif()
