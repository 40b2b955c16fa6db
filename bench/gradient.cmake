# Gradient fills drawn through the host (256 bands over 1000 x 1000 pixels) beside cairo's own
# linear and radial gradient fill of the same rectangle on an image surface.
if(TARGET rampfill_core)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(DXCAIRO IMPORTED_TARGET cairo)
  if(DXCAIRO_FOUND)
    add_executable(bench_gradient ${CMAKE_CURRENT_LIST_DIR}/bench_gradient.cpp)
    target_include_directories(bench_gradient PRIVATE ${CMAKE_SOURCE_DIR}/fills/rampfill)
    target_link_libraries(bench_gradient PRIVATE rampfill_core dx_fills_common dxshapehub dxhostapp benchmark::benchmark
                          PkgConfig::DXCAIRO)
  else()
    message(WARNING "cairo not found: bench_gradient is not built (apt-get install libcairo2-dev)")
  endif()
endif()
