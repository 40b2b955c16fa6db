# fuzz_sepimage: bytes as a bitmap row the separations tool writes on a plate (depth, width,
# plate, palette, row) through the level table and the hex samples.
if(TARGET separator_core)
  add_executable(fuzz_sepimage "${CMAKE_CURRENT_LIST_DIR}/fuzz_sepimage.cpp")
  target_link_libraries(fuzz_sepimage PRIVATE separator_core dxhostapp)
  target_include_directories(fuzz_sepimage PRIVATE "${CMAKE_SOURCE_DIR}/vector_io/separator")
  target_link_options(fuzz_sepimage PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_sepimage PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
endif()
