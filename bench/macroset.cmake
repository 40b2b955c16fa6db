# Macro set files read back (the macro tool's reader and the host building the masters from its
# serialized blocks) beside the standard library reading the same file and copying its blocks
# into vectors: 100, 400 and 1,000 masters.
if(TARGET macros_core AND TARGET dxhostapp)
  add_executable(bench_macroset ${CMAKE_CURRENT_LIST_DIR}/bench_macroset.cpp)
  target_include_directories(bench_macroset PRIVATE ${CMAKE_SOURCE_DIR}/workspace/macros)
  target_link_libraries(bench_macroset PRIVATE macros_core dxhostapp benchmark::benchmark)
endif()
