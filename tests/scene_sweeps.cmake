# Showcase scenes of the tracer and of linked text frames played whole under failures
# (tests/failures/scene_sweeps_test.cpp).
dx_add_tool_test(scene_sweeps_test SOURCES failures/scene_sweeps_test.cpp
                 TOOLS tracer tiffport typespec
                 DATA ../examples/gallery)
