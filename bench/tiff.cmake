# bench_tiff: the TIFF tool's decoders through the real host beside libtiff's
# TIFFReadEncodedStrip on the same files (an A4 page at 300 dpi in every 1-bit codec, 2000 x 2000
# pictures at 8 and 24 bits); the ratio per codec is printed at the end. libtiff is linked here
# only, never into the tool.
if(TARGET tiff_lib)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(DXBENCHTIFF IMPORTED_TARGET libtiff-4)
  if(DXBENCHTIFF_FOUND)
    add_executable(bench_tiff "${CMAKE_CURRENT_LIST_DIR}/bench_tiff.cpp")
    target_link_libraries(bench_tiff PRIVATE tiff_lib dxhostapp benchmark::benchmark PkgConfig::DXBENCHTIFF)
  endif()
endif()
