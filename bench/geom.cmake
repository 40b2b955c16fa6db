# Geometry engines of the object effects and the combine tool against GEOS's noding (Debian's
# libgeos-dev) and Clipper (libpolyclipping), side by side on the same outlines, all on the real
# headless host.
if(TARGET dx_effects_geom AND TARGET dxhostapp AND TARGET fuser)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(POLYCLIPPING IMPORTED_TARGET polyclipping)
  pkg_check_modules(GEOS IMPORTED_TARGET geos)
  if(POLYCLIPPING_FOUND AND GEOS_FOUND)
    add_executable(bench_geom ${CMAKE_CURRENT_LIST_DIR}/bench_geom.cpp)
    target_include_directories(bench_geom PRIVATE ${CMAKE_SOURCE_DIR}/effects/geom/test)
    target_link_libraries(bench_geom PRIVATE dx_effects_geom dxhostapp benchmark::benchmark
                          PkgConfig::POLYCLIPPING PkgConfig::GEOS)
    target_compile_definitions(bench_geom PRIVATE FUSER_TOOL_FILE="$<TARGET_PROPERTY:fuser,DX_TOOL_FILE>")
    add_dependencies(bench_geom fuser_pack)
  else()
    message(WARNING "polyclipping or GEOS not found: bench_geom is not built (apt-get install libpolyclipping-dev libgeos-dev)")
  endif()
endif()
