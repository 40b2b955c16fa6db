# bench_glyphcrv: "Create Béziers" of a paragraph through the real host (the capture, the glyph
# outlines, the host's objects built), beside FreeType decomposing the same characters of the
# same font at the same size (Debian's libfreetype).
find_package(PkgConfig REQUIRED)
pkg_check_modules(GLYPHCRV_BENCH_FREETYPE IMPORTED_TARGET freetype2)
if(TARGET glyphcrv_pack AND GLYPHCRV_BENCH_FREETYPE_FOUND)
  add_executable(bench_glyphcrv "${CMAKE_CURRENT_LIST_DIR}/bench_glyphcrv.cpp")
  target_link_libraries(bench_glyphcrv PRIVATE dxhostapp benchmark::benchmark PkgConfig::GLYPHCRV_BENCH_FREETYPE)
  target_compile_definitions(bench_glyphcrv PRIVATE GLYPHCRV_FILE="$<TARGET_PROPERTY:glyphcrv,DX_TOOL_FILE>")
  add_dependencies(bench_glyphcrv glyphcrv_pack)
elseif(TARGET glyphcrv_pack)
  message(WARNING "freetype2 not found: no text outline benchmark (apt-get install libfreetype-dev)")
endif()
