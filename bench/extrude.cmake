# The extrusion's face order on star outlines and compound sets of small contours beside GEOS's
# all-pairs intersection test (Debian's libgeos-dev) on the same faces flattened to polygons.
if(TARGET dx_extrude_core AND TARGET dxhostapp)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(GEOS IMPORTED_TARGET geos)
  if(GEOS_FOUND)
    add_executable(bench_extrude ${CMAKE_CURRENT_LIST_DIR}/bench_extrude.cpp)
    target_link_libraries(bench_extrude PRIVATE dx_extrude_core dxhostapp benchmark::benchmark PkgConfig::GEOS)
  else()
    message(WARNING "GEOS not found: bench_extrude is not built (apt-get install libgeos-dev)")
  endif()
endif()
