# Scripts with every tool of the build loaded: the tools' dialogs, menus and gestures as a script
# reaches them.
add_executable(fuzz_toolscript fuzz_toolscript.cpp)
target_link_libraries(fuzz_toolscript PRIVATE dxhostapp)
target_compile_definitions(fuzz_toolscript PRIVATE DX_TOOL_DIR="${DX_TOOL_DIR}")
target_link_options(fuzz_toolscript PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_toolscript PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
