# A star polygon hatched with rows through the hatch tool and the real host and drawn, beside an
# edge-bucket scanline cutting the same lines with cairo stroking them.
if(TARGET hatch_pack AND TARGET hatch_core)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(DXCAIRO IMPORTED_TARGET cairo)
  if(DXCAIRO_FOUND)
    add_executable(bench_hatchdraw ${CMAKE_CURRENT_LIST_DIR}/bench_hatchdraw.cpp)
    target_include_directories(bench_hatchdraw PRIVATE ${CMAKE_SOURCE_DIR}/fills/hatch)
    target_link_libraries(bench_hatchdraw PRIVATE hatch_core dxhostapp benchmark::benchmark PkgConfig::DXCAIRO)
    target_compile_definitions(bench_hatchdraw PRIVATE HATCH_FILE="$<TARGET_PROPERTY:hatch,DX_TOOL_FILE>"
                               HATCH_STORE="${CMAKE_SOURCE_DIR}/examples/gallery/hatch.db")
    add_dependencies(bench_hatchdraw hatch_pack)
  else()
    message(WARNING "cairo not found: bench_hatchdraw is not built (apt-get install libcairo2-dev)")
  endif()
endif()
