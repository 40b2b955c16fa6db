# One tracked point of the smart mouse (it runs on every mouse move of a drag) beside GEOS
# (Debian's libgeos-dev): an STR-tree query of the objects within reach and the nearest point of
# each, on the same rectangles, ovals, polygons and curves.
if(TARGET cursaid_engine AND TARGET dxhostapp)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(GEOS IMPORTED_TARGET geos)
  if(GEOS_FOUND)
    add_executable(bench_cursaid ${CMAKE_CURRENT_LIST_DIR}/bench_cursaid.cpp)
    target_link_libraries(bench_cursaid PRIVATE cursaid_engine dxhostapp benchmark::benchmark PkgConfig::GEOS)
  else()
    message(WARNING "GEOS not found: bench_cursaid is not built (apt-get install libgeos-dev)")
  endif()
endif()
