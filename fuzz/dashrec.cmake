# fuzz_dashrec: dash records as documents bring them (any count, any lengths, short records) laid
# out in the dash manager's edit area and stroked by the host's dashed lines and frames.
add_executable(fuzz_dashrec "${CMAKE_CURRENT_LIST_DIR}/fuzz_dashrec.cpp")
target_link_libraries(fuzz_dashrec PRIVATE dashbook_core dxhostapp)
target_link_options(fuzz_dashrec PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_dashrec PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
