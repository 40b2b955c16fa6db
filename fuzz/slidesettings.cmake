# fuzz_slidesettings: bytes as the slide tool's stored settings record ('Peep'/'Data' 1, any size,
# any seconds, flags, master position and palette place): read by the settings reader, and by
# the tool itself through the host in the "Slide Specifications" dialog and the print of a
# three-layer deck.
add_executable(fuzz_slidesettings "${CMAKE_CURRENT_LIST_DIR}/fuzz_slidesettings.cpp")
target_link_libraries(fuzz_slidesettings PRIVATE slide_core dxhostapp)
target_compile_definitions(fuzz_slidesettings PRIVATE DX_TOOL_DIR="${DX_TOOL_DIR}")
target_link_options(fuzz_slidesettings PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_slidesettings PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
add_dependencies(fuzz_slidesettings slide_pack)
