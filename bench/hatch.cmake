# Hatch line generation against Clipper's open-path intersection (Debian's libpolyclipping) of
# the same lines, on the same random polygons and Bezier paths.
if(TARGET hatch_core)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(POLYCLIPPING IMPORTED_TARGET polyclipping)
  if(POLYCLIPPING_FOUND)
    add_executable(bench_hatch ${CMAKE_CURRENT_LIST_DIR}/bench_hatch.cpp)
    target_include_directories(bench_hatch PRIVATE ${CMAKE_SOURCE_DIR}/fills/hatch)
    target_link_libraries(bench_hatch PRIVATE hatch_core benchmark::benchmark PkgConfig::POLYCLIPPING)
  else()
    message(WARNING "polyclipping not found: bench_hatch is not built (apt-get install libpolyclipping-dev)")
  endif()
endif()
