# The user's Undo across tools and the host: each tool that keeps an undo step, followed by each
# of the host's own steps, then Undo twice, through dxhost scripts.
dx_add_tool_test(undo_steps_test SOURCES undosteps/undo_steps_test.cpp
                 TOOLS fuser glyphcrv lineup hatch rampfill linkline twinline spiral
                 DATA ../examples/gallery)
