# The host's reader of stored text (TextObjectData, its extension record and TexU block): text
# objects come from documents and from other tools; the frame link of the text utilities writes
# into the block it reads.
if(TARGET typespec_core)
  add_executable(fuzz_textdata fuzz_textdata.cpp)
  target_link_libraries(fuzz_textdata PRIVATE dxhostapp typespec_core)
  target_link_options(fuzz_textdata PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_textdata PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
endif()
