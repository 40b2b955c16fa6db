# The text-on-path layout (a text's characters placed along an open polygon, each on a chord as
# long as its advance) beside Boost.Geometry's line_interpolate placing the same number of points
# at the same distances along the same line (Debian's libboost-dev, header-only; bench only).
if(TARGET pathtype_core)
  find_path(DX_BOOST_GEOMETRY_INCLUDE boost/geometry/algorithms/line_interpolate.hpp)
  if(DX_BOOST_GEOMETRY_INCLUDE)
    add_executable(bench_pathtype ${CMAKE_CURRENT_LIST_DIR}/bench_pathtype.cpp)
    target_include_directories(bench_pathtype SYSTEM PRIVATE ${DX_BOOST_GEOMETRY_INCLUDE})
    target_link_libraries(bench_pathtype PRIVATE pathtype_core dxhostapp benchmark::benchmark)
  else()
    message(WARNING "Boost.Geometry not found: bench_pathtype is not built (apt-get install libboost-dev)")
  endif()
endif()
