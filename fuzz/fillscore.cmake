# The fill tools' readers of outside bytes: colour records and outline blocks.
if(TARGET dx_fills_common)
  add_executable(fuzz_fillscore fuzz_fillscore.cpp)
  target_link_libraries(fuzz_fillscore PRIVATE dx_fills_common)
  target_link_options(fuzz_fillscore PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_fillscore PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
endif()
