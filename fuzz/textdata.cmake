# The host's reader of stored text (TextObjectData and its extension record): text objects come
# from documents and from other tools.
add_executable(fuzz_textdata fuzz_textdata.cpp)
target_link_libraries(fuzz_textdata PRIVATE dxhostapp)
target_link_options(fuzz_textdata PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_textdata PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
