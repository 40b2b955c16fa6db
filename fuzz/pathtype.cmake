# Bound text objects as documents bring them (any count, angles, corners and bounds) through the
# binding tool's drawing of their characters and its hit mode, the resync, recolouring, renumbered
# fonts, a resize and the manager's reading of the header.
if(TARGET pathtype_core)
  add_executable(fuzz_pathtype fuzz_pathtype.cpp)
  target_link_libraries(fuzz_pathtype PRIVATE dxhostapp pathtype_core)
  target_link_options(fuzz_pathtype PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_pathtype PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
endif()
