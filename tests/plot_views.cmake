# What is plotted is what the screen shows: an object of every kind each tool makes, exported to
# HPGL/2 and read back (hp2xx and the plot reader), against the screen's picture of the same view;
# converted objects against the objects they were; combine with the host's own shapes.
dx_add_tool_test(plot_views_test SOURCES plotviews/plot_views_test.cpp
                 TOOLS hpglout twinline cube arrow dashbook hatch rampfill fuser glyphcrv
                 DATA ../examples/gallery)
if(TARGET plot_views_test)
  target_include_directories(plot_views_test PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
endif()
