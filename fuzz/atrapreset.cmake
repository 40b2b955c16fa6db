# fuzz_atrapreset: any bytes as a stored auto-trace preset through the Auto Trace Manager (the
# combo fill, the choice and OK) and the trace that follows, with every tool of the build loaded.
add_executable(fuzz_atrapreset "${CMAKE_CURRENT_LIST_DIR}/fuzz_atrapreset.cpp")
target_link_libraries(fuzz_atrapreset PRIVATE dxhostapp)
target_compile_definitions(fuzz_atrapreset PRIVATE DX_TOOL_DIR="${DX_TOOL_DIR}")
target_link_options(fuzz_atrapreset PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_atrapreset PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
