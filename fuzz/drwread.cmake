# DRW files through drwread's reader into the filter bridge and a running host; seeded from the
# project's DRW writer (fuzz/corpus/drwread, made by drwmake from the descriptions beside them).
add_executable(fuzz_drwread "${CMAKE_CURRENT_LIST_DIR}/fuzz_drwread.cpp")
target_link_libraries(fuzz_drwread PRIVATE drwread_core fltrhost_core dxhostapp)
target_link_options(fuzz_drwread PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_drwread PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
