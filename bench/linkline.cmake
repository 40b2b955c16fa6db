# The connector tool's object search under the mouse (every TM_CURSOR) beside a Boost.Geometry
# R-tree point query on the same boxes, and settling after a move in a ring and a grid of 500
# linked objects beside a Boost.Graph breadth-first walk (Debian's libboost-dev and
# libboost-graph-dev, header-only; bench only).
if(TARGET linkline_core)
  find_path(DX_BOOST_GRAPH_INCLUDE boost/graph/breadth_first_search.hpp)
  find_path(DX_BOOST_RTREE_INCLUDE boost/geometry/index/rtree.hpp)
  if(DX_BOOST_GRAPH_INCLUDE AND DX_BOOST_RTREE_INCLUDE)
    add_executable(bench_linkline ${CMAKE_CURRENT_LIST_DIR}/bench_linkline.cpp)
    target_include_directories(bench_linkline SYSTEM PRIVATE ${DX_BOOST_GRAPH_INCLUDE} ${DX_BOOST_RTREE_INCLUDE})
    target_link_libraries(bench_linkline PRIVATE linkline_core dxhostapp benchmark::benchmark)
  else()
    message(WARNING "Boost.Geometry or Boost.Graph not found: bench_linkline is not built (apt-get install libboost-dev libboost-graph-dev)")
  endif()
endif()
