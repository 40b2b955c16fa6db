# The probe modules (test only) and the tests of the tool-file container, the resource compiler,
# the packer and the module calls of the KERNEL stand-in.
dx_add_tool_module(probe SOURCES probe/probe.cpp RC probe/probe.rc DESTINATION "${DX_TEST_TOOL_DIR}")
dx_add_tool_module(probe2 SOURCES probe/probe2.cpp RC probe/probe2.rc DESTINATION "${DX_TEST_TOOL_DIR}")

dx_add_test(toolfile_test
  SOURCES probe/picker_reader_test.cpp probe/module_test.cpp probe/rc_test.cpp probe/container_test.cpp
  LIBS dxwin dxne dxrc_core dxpack_core)
target_compile_definitions(toolfile_test PRIVATE
  DX_TEST_TOOL_DIR="${DX_TEST_TOOL_DIR}"
  PROBE_ELF="$<TARGET_FILE:probe>")
add_dependencies(toolfile_test probe_pack probe2_pack)
