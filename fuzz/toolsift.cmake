# fuzz_toolsift: arbitrary bytes as a tool file through the tool picker's reader (descriptor,
# display name, name table), and as its category table.
add_executable(fuzz_toolsift "${CMAKE_CURRENT_LIST_DIR}/fuzz_toolsift.cpp")
target_link_libraries(fuzz_toolsift PRIVATE toolsift_core dxhostapp)
target_link_options(fuzz_toolsift PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_toolsift PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
