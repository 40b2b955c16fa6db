# bench_import: importing drawings of 1,000 to 30,000 objects through the filter bridge and the
# real host (the object store, groups and the builder's levels), time per object.
if(TARGET fltrhost_pack AND TARGET qxtest_pack)
  add_executable(bench_import "${CMAKE_CURRENT_LIST_DIR}/bench_import.cpp")
  target_link_libraries(bench_import PRIVATE dxhostapp benchmark::benchmark)
  target_compile_definitions(bench_import PRIVATE
    FLTRHOST_FILE="$<TARGET_PROPERTY:fltrhost,DX_TOOL_FILE>"
    QXTEST_FILE="$<TARGET_PROPERTY:qxtest,DX_TOOL_FILE>")
  add_dependencies(bench_import fltrhost_pack qxtest_pack)
endif()
