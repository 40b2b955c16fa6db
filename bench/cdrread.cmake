# bench_cdrread: importing CDR drawings of 1,000 to 30,000 objects, made by the project's CDR
# writer, through cdrread (the walk, the token buffer and its replay), the filter bridge and the
# real host; time per object and per MB. libcdr takes these version-300 files' RIFF head and
# pages but none of their object records, so it is no yardstick for the same work: the times
# are the report.
if(TARGET fltrhost_pack AND TARGET cdrread_pack)
  add_executable(bench_cdrread "${CMAKE_CURRENT_LIST_DIR}/bench_cdrread.cpp")
  target_link_libraries(bench_cdrread PRIVATE dxhostapp cdr_writer benchmark::benchmark)
  target_compile_definitions(bench_cdrread PRIVATE
    FLTRHOST_FILE="$<TARGET_PROPERTY:fltrhost,DX_TOOL_FILE>"
    CDRREAD_FILE="$<TARGET_PROPERTY:cdrread,DX_TOOL_FILE>")
  add_dependencies(bench_cdrread fltrhost_pack cdrread_pack)
endif()
