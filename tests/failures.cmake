# The host's side of failures during a command (tests/failures/): its memory alert, dxhost --fail,
# failure sweeps over the host's own commands and over showcase scenes.
dx_add_tool_test(failures_test SOURCES failures/failures_test.cpp
                 TOOLS glyphcrv fltrhost qxtest spiral twinline
                 DATA ../examples/gallery)
if(TARGET failures_test)
  target_compile_definitions(failures_test PRIVATE DXHOST_EXE="$<TARGET_FILE:dxhost>")
  add_dependencies(failures_test dxhost)
endif()
# The showcase scenes of the effect, selection, text-binding, outline and style-set commands swept whole.
dx_add_tool_test(effect_scenes_test SOURCES failures/effect_scenes_test.cpp
                 TOOLS fuser envelope extrude glyphcrv selection strata shapinfo pathtype style
                 DATA ../examples/gallery)
