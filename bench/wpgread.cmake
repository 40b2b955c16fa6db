# bench_wpgread: importing WPG drawings of 1,000 to 30,000 objects (and one of large bitmaps),
# made by the project's WPG writer, through wpgread (the reading, the token buffer and its
# replay), the filter bridge and the real host, side by side with libwpg parsing the same files
# into librevenge's SVG drawing generator. Without libwpg (libwpg-dev) only our side is built.
if(TARGET fltrhost_pack AND TARGET wpgread_pack)
  add_executable(bench_wpgread "${CMAKE_CURRENT_LIST_DIR}/bench_wpgread.cpp")
  target_link_libraries(bench_wpgread PRIVATE dxhostapp wpg_writer benchmark::benchmark)
  target_compile_definitions(bench_wpgread PRIVATE
    FLTRHOST_FILE="$<TARGET_PROPERTY:fltrhost,DX_TOOL_FILE>"
    WPGREAD_FILE="$<TARGET_PROPERTY:wpgread,DX_TOOL_FILE>")
  add_dependencies(bench_wpgread fltrhost_pack wpgread_pack)
  find_package(PkgConfig)
  if(PkgConfig_FOUND)
    pkg_check_modules(LIBWPG IMPORTED_TARGET libwpg-0.3 librevenge-0.0 librevenge-stream-0.0 librevenge-generators-0.0)
    if(LIBWPG_FOUND)
      target_link_libraries(bench_wpgread PRIVATE PkgConfig::LIBWPG)
      target_compile_definitions(bench_wpgread PRIVATE DX_HAVE_LIBWPG=1)
    endif()
  endif()
endif()
