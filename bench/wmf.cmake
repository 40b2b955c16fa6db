# bench_wmf: the metafile import of 10,000 and 100,000 records through the real host's driver,
# beside libwmf (Debian's libwmf-dev) scanning the same file.
find_package(PkgConfig REQUIRED)
pkg_check_modules(WMF_LIBWMF IMPORTED_TARGET libwmf)
if(TARGET wmfport_pack AND WMF_LIBWMF_FOUND)
  add_executable(bench_wmf "${CMAKE_CURRENT_LIST_DIR}/bench_wmf.cpp")
  target_link_libraries(bench_wmf PRIVATE dxhostapp benchmark::benchmark PkgConfig::WMF_LIBWMF)
  target_compile_definitions(bench_wmf PRIVATE WMFPORT_FILE="$<TARGET_PROPERTY:wmfport,DX_TOOL_FILE>")
  add_dependencies(bench_wmf wmfport_pack)
elseif(TARGET wmfport_pack)
  message(WARNING "libwmf not found: no metafile benchmark (apt-get install libwmf-dev)")
endif()
