# The QXM import side's readers of outside bytes: a filter's information block (fltrhost), the
# token stream a filter posts through the sink (fltrhost), and the test filter's script.
add_executable(fuzz_qxminfo "${CMAKE_CURRENT_LIST_DIR}/fuzz_qxminfo.cpp")
target_link_libraries(fuzz_qxminfo PRIVATE fltrhost_core)
target_link_options(fuzz_qxminfo PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_qxminfo PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")

add_executable(fuzz_qxmsink "${CMAKE_CURRENT_LIST_DIR}/fuzz_qxmsink.cpp")
target_link_libraries(fuzz_qxmsink PRIVATE fltrhost_core)
target_link_options(fuzz_qxmsink PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_qxmsink PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")

add_executable(fuzz_qxmscript "${CMAKE_CURRENT_LIST_DIR}/fuzz_qxmscript.cpp")
target_link_libraries(fuzz_qxmscript PRIVATE testflt_script)
target_link_options(fuzz_qxmscript PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_qxmscript PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")

# Token streams through the test filter's script into the dispatcher and a running host.
add_executable(fuzz_qxmtokens "${CMAKE_CURRENT_LIST_DIR}/fuzz_qxmtokens.cpp")
target_link_libraries(fuzz_qxmtokens PRIVATE fltrhost_core testflt_script dxhostapp)
target_link_options(fuzz_qxmtokens PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_qxmtokens PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
