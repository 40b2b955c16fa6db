# Duplication runs of 10 to 10,000 copies through the duplication tool and the real host, beside
# as many copies made by the host's own duplicate (no library does this job).
if(TARGET repeater_pack)
  add_executable(bench_repeater "${CMAKE_CURRENT_LIST_DIR}/bench_repeater.cpp")
  target_link_libraries(bench_repeater PRIVATE dxhostapp benchmark::benchmark)
  target_compile_definitions(bench_repeater PRIVATE REPEATER_FILE="$<TARGET_PROPERTY:repeater,DX_TOOL_FILE>")
  add_dependencies(bench_repeater repeater_pack)
endif()
