# Colour sets read from an old-form file and pasted from the clipboard's records (huebook_core,
# through the host) beside the standard library reading and swapping the same records into a
# vector: 2,000, 8,000 and 32,000 colours, to show both grow in proportion to the count.
if(TARGET huebook_core AND TARGET dxhostapp)
  add_executable(bench_colorset ${CMAKE_CURRENT_LIST_DIR}/bench_colorset.cpp)
  target_include_directories(bench_colorset PRIVATE ${CMAKE_SOURCE_DIR}/fills/huebook)
  target_link_libraries(bench_colorset PRIVATE huebook_core dxhostapp benchmark::benchmark)
endif()
