# fuzz_trace: any 1-bit picture (up to 256 x 256, pad bits and edge pixels set, no margin) through
# the auto-trace's ring, skeleton and contour follower in every form, into objects.
if(TARGET tracer_core)
  add_executable(fuzz_trace "${CMAKE_CURRENT_LIST_DIR}/fuzz_trace.cpp")
  target_link_libraries(fuzz_trace PRIVATE tracer_core dxhostapp)
  target_link_options(fuzz_trace PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_trace PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
endif()
