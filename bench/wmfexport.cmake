# bench_wmfexport: the metafile export of 500 and 5,000 objects through the real host's driver
# (LINKHOST's recording DC, the placeable header), beside cairo writing the same shapes as SVG.
find_package(PkgConfig REQUIRED)
pkg_check_modules(WMFEXPORT_CAIRO IMPORTED_TARGET cairo)
if(TARGET wmfport_pack AND WMFEXPORT_CAIRO_FOUND)
  add_executable(bench_wmfexport "${CMAKE_CURRENT_LIST_DIR}/bench_wmfexport.cpp")
  target_link_libraries(bench_wmfexport PRIVATE dxhostapp benchmark::benchmark PkgConfig::WMFEXPORT_CAIRO)
  target_compile_definitions(bench_wmfexport PRIVATE WMFPORT_FILE="$<TARGET_PROPERTY:wmfport,DX_TOOL_FILE>")
  add_dependencies(bench_wmfexport wmfport_pack)
endif()
