# fuzz_cursaid: the smart mouse engine over documents from bytes (any kinds and bounds, point
# lists whose counts overstate their data, groups with wrong counts or holding themselves).
add_executable(fuzz_cursaid "${CMAKE_CURRENT_LIST_DIR}/fuzz_cursaid.cpp")
target_link_libraries(fuzz_cursaid PRIVATE cursaid_engine dxhostapp)
target_link_options(fuzz_cursaid PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_cursaid PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
