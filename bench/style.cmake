# Converting stored style-set lists of the other byte order through the style-set reader and the
# real host's HostSwapRecord, beside Boost.Endian reversing the same fields (header only).
if(TARGET style_core)
  find_package(Boost QUIET)
  if(Boost_FOUND)
    add_executable(bench_style "${CMAKE_CURRENT_LIST_DIR}/bench_style.cpp")
    target_link_libraries(bench_style PRIVATE style_core dxhostapp benchmark::benchmark Boost::headers)
  else()
    message(WARNING "Boost not found: bench_style is not built (apt-get install libboost-dev)")
  endif()
endif()
