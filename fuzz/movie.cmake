# fuzz_movie: any bytes as a movie file, through the movie library stand-in's atom reader and
# frame decoder and, written to a file, drawn by the movie tool; or as a stored movie object's
# data block, drawn and opened (played) by the movie tool with every tool of the build loaded.
add_executable(fuzz_movie "${CMAKE_CURRENT_LIST_DIR}/fuzz_movie.cpp")
target_link_libraries(fuzz_movie PRIVATE dx_quicktime_movie dxhostapp)
target_compile_definitions(fuzz_movie PRIVATE DX_TOOL_DIR="${DX_TOOL_DIR}")
target_link_options(fuzz_movie PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_movie PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
