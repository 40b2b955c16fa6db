# The plot's hidden lines (hpglout's hpgl::PlotList) against Clipper's open-path difference
# (Debian's libpolyclipping) on the same scene of overlapping filled shapes.
if(TARGET hpgl_plot)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(POLYCLIPPING IMPORTED_TARGET polyclipping)
  if(POLYCLIPPING_FOUND)
    add_executable(bench_hidden_lines ${CMAKE_CURRENT_LIST_DIR}/bench_hidden_lines.cpp)
    target_include_directories(bench_hidden_lines PRIVATE ${CMAKE_SOURCE_DIR}/vector_io/hpglout)
    target_link_libraries(bench_hidden_lines PRIVATE hpgl_plot benchmark::benchmark PkgConfig::POLYCLIPPING)
  else()
    message(WARNING "polyclipping not found: bench_hidden_lines is not built (apt-get install libpolyclipping-dev)")
  endif()
endif()
