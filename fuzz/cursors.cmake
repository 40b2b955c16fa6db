# Cursor and icon group directories and the images they name (module resources).
add_executable(fuzz_cursors fuzz_cursors.cpp)
target_link_libraries(fuzz_cursors PRIVATE dxwin)
target_link_options(fuzz_cursors PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_cursors PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
