# bench_rtf: the RTF import of 16 KB and 128 KB through the real host's driver, beside unrtf
# (Debian's unrtf, installed by scripts/setup.sh) reading the same file as text. No library that
# parses RTF is packaged for C or C++, so the peer is that program, started once a run.
find_program(BENCH_UNRTF unrtf)
if(TARGET rtfport_pack AND BENCH_UNRTF)
  add_executable(bench_rtf "${CMAKE_CURRENT_LIST_DIR}/bench_rtf.cpp")
  target_link_libraries(bench_rtf PRIVATE dxhostapp benchmark::benchmark)
  target_compile_definitions(bench_rtf PRIVATE RTFPORT_FILE="$<TARGET_PROPERTY:rtfport,DX_TOOL_FILE>"
                                               UNRTF="${BENCH_UNRTF}")
  add_dependencies(bench_rtf rtfport_pack)
endif()
