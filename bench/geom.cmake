# Geometry engines of the object effects against Clipper (Debian's libpolyclipping), side by side
# on the same random outlines.
if(TARGET dx_effects_geom_fakehost)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(POLYCLIPPING IMPORTED_TARGET polyclipping)
  if(POLYCLIPPING_FOUND)
    add_executable(bench_geom ${CMAKE_CURRENT_LIST_DIR}/bench_geom.cpp)
    target_link_libraries(bench_geom PRIVATE dx_effects_geom_fakehost benchmark::benchmark
                          PkgConfig::POLYCLIPPING)
  else()
    message(WARNING "polyclipping not found: bench_geom is not built (apt-get install libpolyclipping-dev)")
  endif()
endif()
