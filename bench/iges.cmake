# bench_iges: the IGES export of 1,000 to 30,000 lines and arcs through the real host's
# dispatcher, beside Open CASCADE's IGES writer (Debian's libocct-data-exchange-dev) writing as
# many edges. The library is found by vector_io/igesout.
if(TARGET igesout_pack AND TARGET iges_peer)
  add_executable(bench_iges "${CMAKE_CURRENT_LIST_DIR}/bench_iges.cpp")
  target_include_directories(bench_iges SYSTEM PRIVATE "${IGES_OCCT_INCLUDE_DIR}")
  target_link_libraries(bench_iges PRIVATE dxhostapp benchmark::benchmark ${IGES_OCCT_LIBS})
  target_compile_definitions(bench_iges PRIVATE IGESOUT_FILE="$<TARGET_PROPERTY:igesout,DX_TOOL_FILE>")
  add_dependencies(bench_iges igesout_pack)
endif()
