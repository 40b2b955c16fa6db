# The USER and GDI readers of outside bytes: dialog templates, menu templates, DIBs and the
# text form of input scripts.
add_executable(fuzz_dxwin_readers fuzz_dxwin_readers.cpp)
target_link_libraries(fuzz_dxwin_readers PRIVATE dxwin)
target_link_options(fuzz_dxwin_readers PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_dxwin_readers PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
