# The text-to-outline tool's walk over a native glyph outline buffer (GetGlyphOutline's bytes),
# through the contour rule into the contour buffers, as a conversion runs it.
if(TARGET dx_glyphcrv_core)
  add_executable(fuzz_glyph_outline fuzz_glyph_outline.cpp)
  target_link_libraries(fuzz_glyph_outline PRIVATE dx_glyphcrv_core dxhostapp)
  target_link_options(fuzz_glyph_outline PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_glyph_outline PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
endif()
