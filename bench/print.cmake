# bench_print: the host's PostScript printer writing the job of a drawing of 500 and 5,000
# objects (the DSC job, the primitives as PostScript, the file), beside cairo's PostScript
# surface writing the same shapes, stroked, to a file; and the writer alone (the job into an
# output stream, as the separation writers print into their files).
find_package(PkgConfig REQUIRED)
pkg_check_modules(PRINT_CAIRO IMPORTED_TARGET cairo)
if(PRINT_CAIRO_FOUND)
  add_executable(bench_print "${CMAKE_CURRENT_LIST_DIR}/bench_print.cpp")
  target_link_libraries(bench_print PRIVATE dxhostapp benchmark::benchmark PkgConfig::PRINT_CAIRO)
  add_dependencies(bench_print draxel_resources_pack)
endif()
