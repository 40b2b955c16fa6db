# Drawing 1,000 macro instances of a 20-object master (edit logs of 0, 10 and 100 records)
# through the macro tool and the real host, beside 1,000 plain copies of the master drawn by the
# host and librsvg (Debian's librsvg2-dev, here only) rendering 1,000 <use> of a 20-path symbol
# into a picture of the same size.
if(TARGET macros_pack)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(DXRSVG IMPORTED_TARGET librsvg-2.0)
  if(DXRSVG_FOUND)
    add_executable(bench_macros "${CMAKE_CURRENT_LIST_DIR}/bench_macros.cpp")
    target_link_libraries(bench_macros PRIVATE dxhostapp benchmark::benchmark PkgConfig::DXRSVG)
    target_compile_definitions(bench_macros PRIVATE MACROS_FILE="$<TARGET_PROPERTY:macros,DX_TOOL_FILE>")
    add_dependencies(bench_macros macros_pack)
  else()
    message(WARNING "librsvg not found: bench_macros is not built (apt-get install librsvg2-dev)")
  endif()
endif()
