# Search & Replace's match over a drawing's texts beside Boost's ifind_first (no Match Case) and
# the standard library's Boyer-Moore-Horspool searcher (Match Case) on the same texts
# (Debian's libboost-dev, header-only; bench only).
if(TARGET findswap_core AND TARGET dx_textcommon)
  find_path(DX_BOOST_STRING_INCLUDE boost/algorithm/string/find.hpp)
  if(DX_BOOST_STRING_INCLUDE)
    add_executable(bench_findswap ${CMAKE_CURRENT_LIST_DIR}/bench_findswap.cpp)
    target_include_directories(bench_findswap SYSTEM PRIVATE ${DX_BOOST_STRING_INCLUDE})
    target_link_libraries(bench_findswap PRIVATE findswap_core dx_textcommon dxhostapp benchmark::benchmark)
  else()
    message(WARNING "Boost string algorithms not found: bench_findswap is not built (apt-get install libboost-dev)")
  endif()
endif()
