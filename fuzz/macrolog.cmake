# fuzz_macrolog: macro instance data and macro names tables as documents bring them (any records,
# cut or over-claiming lengths, names without their zero) listed, compacted, played back onto a
# copy of a master, searched and deleted.
add_executable(fuzz_macrolog "${CMAKE_CURRENT_LIST_DIR}/fuzz_macrolog.cpp")
target_link_libraries(fuzz_macrolog PRIVATE macros_core dxhostapp)
target_link_options(fuzz_macrolog PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_macrolog PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
