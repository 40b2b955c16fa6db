# The whole-file tool loader (LoadLibrary on a file of arbitrary bytes) and the resource calls
# on what it loads: strings, descriptors, cursor and icon groups, menus, bitmaps.
add_executable(fuzz_toolloader fuzz_toolloader.cpp)
target_link_libraries(fuzz_toolloader PRIVATE dxwin)
target_link_options(fuzz_toolloader PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_toolloader PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
