# fuzz_washer_settings: stored tint settings of any size and content, as the settings store hands
# them back, judged and, when taken, turned into the parameters of a tint.
add_executable(fuzz_washer_settings "${CMAKE_CURRENT_LIST_DIR}/fuzz_washer_settings.cpp")
target_link_libraries(fuzz_washer_settings PRIVATE washer_core dxhostapp)
target_link_options(fuzz_washer_settings PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_washer_settings PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
