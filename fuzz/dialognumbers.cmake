# Numbers typed into the drawing tools' dialogs, with every tool of the build loaded.
add_executable(fuzz_dialognumbers fuzz_dialognumbers.cpp)
target_link_libraries(fuzz_dialognumbers PRIVATE dxhostapp)
target_compile_definitions(fuzz_dialognumbers PRIVATE DX_TOOL_DIR="${DX_TOOL_DIR}")
target_link_options(fuzz_dialognumbers PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_dialognumbers PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
