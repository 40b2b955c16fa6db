# A dashed hatch over a rectangle far larger than the window, repainted at zoom 0.4 through the
# hatch tool and the real host, beside the same hatch solid and beside cairo dashing the same pieces.
if(TARGET hatch_pack AND TARGET hatch_core)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(DXCAIRO IMPORTED_TARGET cairo)
  if(DXCAIRO_FOUND)
    add_executable(bench_hatchdash ${CMAKE_CURRENT_LIST_DIR}/bench_hatchdash.cpp)
    target_include_directories(bench_hatchdash PRIVATE ${CMAKE_SOURCE_DIR}/fills/hatch)
    target_link_libraries(bench_hatchdash PRIVATE hatch_core dxhostapp benchmark::benchmark PkgConfig::DXCAIRO)
    target_compile_definitions(bench_hatchdash PRIVATE HATCH_FILE="$<TARGET_PROPERTY:hatch,DX_TOOL_FILE>"
                               HATCH_STORE="${CMAKE_SOURCE_DIR}/examples/gallery/hatch.db")
    add_dependencies(bench_hatchdash hatch_pack)
  else()
    message(WARNING "cairo not found: bench_hatchdash is not built (apt-get install libcairo2-dev)")
  endif()
endif()
