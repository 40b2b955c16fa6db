# bench_sepimage: a 24-bit picture of 256 x 256 and 1024 x 1024 pixels separated onto the black
# plate by the separations tool's single-file export through the real host (the gray level of
# every pixel written as hex samples into the export file), beside Little CMS (Debian's
# liblcms2-dev) converting the same pixels from sRGB to gray, the samples written as hex to a file.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SEPIMAGE_LCMS IMPORTED_TARGET lcms2)
if(SEPIMAGE_LCMS_FOUND AND TARGET separator_pack)
  add_executable(bench_sepimage "${CMAKE_CURRENT_LIST_DIR}/bench_sepimage.cpp")
  target_link_libraries(bench_sepimage PRIVATE separator_core dxhostapp benchmark::benchmark PkgConfig::SEPIMAGE_LCMS)
  target_compile_definitions(bench_sepimage PRIVATE SEPARATOR_FILE="$<TARGET_PROPERTY:separator,DX_TOOL_FILE>")
  add_dependencies(bench_sepimage separator_pack)
endif()
