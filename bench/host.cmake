# The host itself, through its own start and scripts: start-up beside the floor of reading the
# tool files and mapping their cached objects, a busy render beside cairo drawing the same grid
# without antialiasing, and grouping at three sizes (its time per member should stay flat).
find_package(PkgConfig REQUIRED)
pkg_check_modules(DXCAIRO IMPORTED_TARGET cairo)
if(DXCAIRO_FOUND)
  add_executable(bench_host ${CMAKE_CURRENT_LIST_DIR}/bench_host.cpp)
  target_link_libraries(bench_host PRIVATE dxhostapp benchmark::benchmark PkgConfig::DXCAIRO ${CMAKE_DL_LIBS})
  target_compile_definitions(bench_host PRIVATE DX_TOOL_DIR="${DX_TOOL_DIR}"
                             DX_GALLERY_DIR="${CMAKE_SOURCE_DIR}/examples/gallery")
  get_property(bench_host_tools GLOBAL PROPERTY DX_PRODUCT_TOOLS)
  if(bench_host_tools)
    add_dependencies(bench_host ${bench_host_tools})
  endif()
else()
  message(WARNING "cairo not found: bench_host is not built (apt-get install libcairo2-dev)")
endif()
