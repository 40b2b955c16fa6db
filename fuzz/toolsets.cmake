# fuzz_toolsets: arbitrary bytes as the tool picker's sets file "toolsift.ini", read, each set's
# name taken and each set applied to a small listing.
add_executable(fuzz_toolsets "${CMAKE_CURRENT_LIST_DIR}/fuzz_toolsets.cpp")
target_link_libraries(fuzz_toolsets PRIVATE toolsift_core dxhostapp)
target_link_options(fuzz_toolsets PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_toolsets PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
