# The probe modules (test only) and the tests of the tool-file container, the resource compiler,
# the packer and the module calls of the KERNEL stand-in. The probes are packed into the shared
# test tool folder, out of the host's, for the Windows layer's tests and the benchmark too.
dx_add_tool_module(probe SOURCES probe/probe.cpp RC probe/probe.rc DESTINATION "${DX_TEST_TOOL_DIR}")
dx_add_tool_module(probe2 SOURCES probe/probe2.cpp RC probe/probe2.rc DESTINATION "${DX_TEST_TOOL_DIR}")

dx_add_tool_test(toolfile_test
  SOURCES probe/picker_reader_test.cpp probe/module_test.cpp probe/rc_test.cpp probe/container_test.cpp
  TOOLS probe probe2 LIBS dxne dxrc_core dxpack_core toolsift_core)
target_compile_definitions(toolfile_test PRIVATE PROBE_ELF="$<TARGET_FILE:probe>")
