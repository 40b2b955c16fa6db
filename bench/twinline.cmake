# The parallel-line offset geometry (run on every redraw and rubber-band step) beside Clipper's
# offsetting (Debian's libpolyclipping) on the same polylines and distances with mitre joins.
if(TARGET twinline_core)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(POLYCLIPPING IMPORTED_TARGET polyclipping)
  if(POLYCLIPPING_FOUND)
    add_executable(bench_twinline ${CMAKE_CURRENT_LIST_DIR}/bench_twinline.cpp)
    target_link_libraries(bench_twinline PRIVATE twinline_core dxhostapp benchmark::benchmark PkgConfig::POLYCLIPPING)
  else()
    message(WARNING "polyclipping not found: bench_twinline is not built (apt-get install libpolyclipping-dev)")
  endif()
endif()
