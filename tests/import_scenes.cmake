# The showcase's import scenes played whole under failures (tests/failures/import_scenes_test.cpp),
# on the showcase's own tool folder, so every filter and the tools they hand objects to are there.
dx_add_tool_test(import_scenes_test SOURCES failures/import_scenes_test.cpp
                 TOOLS fltrhost
                 DATA ../examples/gallery)
if(TARGET import_scenes_test)
  target_compile_definitions(import_scenes_test PRIVATE DX_GALLERY_TOOLS="${DX_GALLERY_TOOL_DIR}")
  add_dependencies(import_scenes_test gallery_tools)
endif()
