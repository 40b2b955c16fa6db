# fuzz_macroset: arbitrary bytes as a macro set file read by the macro tool and rebuilt by the
# host, and as the host's two serialized blocks handed straight to HostMacroFileOp322.
add_executable(fuzz_macroset "${CMAKE_CURRENT_LIST_DIR}/fuzz_macroset.cpp")
target_link_libraries(fuzz_macroset PRIVATE macros_core dxhostapp)
target_link_options(fuzz_macroset PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_macroset PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
