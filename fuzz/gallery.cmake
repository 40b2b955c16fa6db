# The gallery's scene reader: the directives of a showcase scene (apps/gallery).
add_executable(fuzz_gallery_scene fuzz_gallery_scene.cpp)
target_link_libraries(fuzz_gallery_scene PRIVATE dxgallery_core)
target_link_options(fuzz_gallery_scene PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_gallery_scene PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
