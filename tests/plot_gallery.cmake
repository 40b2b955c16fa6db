# Every gallery scene plotted against its own picture: the scene is played on the product's tools,
# exported to HPGL/2, and the plot's ink laid over the screen's picture of the scene's view.
if(TARGET dx_testkit AND DX_GALLERY_TOOL_DIR)
  dx_add_test(plot_gallery_test SOURCES plotviews/plot_gallery_test.cpp LIBS dx_testkit)
  target_include_directories(plot_gallery_test PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
  target_compile_definitions(plot_gallery_test PRIVATE GALLERY_TOOL_DIR="${DX_GALLERY_TOOL_DIR}"
                             GALLERY_DIR="${CMAKE_SOURCE_DIR}/examples/gallery")
  add_dependencies(plot_gallery_test gallery_tools)
endif()
