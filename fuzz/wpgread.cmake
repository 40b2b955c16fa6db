# WPG files through wpgread's reader (the token buffer and its replay) into the filter bridge and
# a running host; seeded from the project's WPG writer (fuzz/corpus/wpgread, made by wpgmake from
# import/wpgread/testdata and the gallery's description).
add_executable(fuzz_wpgread "${CMAKE_CURRENT_LIST_DIR}/fuzz_wpgread.cpp")
target_link_libraries(fuzz_wpgread PRIVATE wpgread_core fltrhost_core dxhostapp)
target_link_options(fuzz_wpgread PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_wpgread PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
