# bench_drwread: importing DRW drawings of 1,000 to 30,000 objects, made by the project's DRW
# writer, through drwread, the filter bridge and the real host; time per object. No Debian
# program reads DRW, so there is no library to put beside it: the times are the report.
if(TARGET fltrhost_pack AND TARGET drwread_pack)
  add_executable(bench_drwread "${CMAKE_CURRENT_LIST_DIR}/bench_drwread.cpp")
  target_link_libraries(bench_drwread PRIVATE dxhostapp drw_writer benchmark::benchmark)
  target_compile_definitions(bench_drwread PRIVATE
    FLTRHOST_FILE="$<TARGET_PROPERTY:fltrhost,DX_TOOL_FILE>"
    DRWREAD_FILE="$<TARGET_PROPERTY:drwread,DX_TOOL_FILE>")
  add_dependencies(bench_drwread fltrhost_pack drwread_pack)
endif()
