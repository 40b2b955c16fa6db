# Files in and out at any view: the filter bridge's import and hpglout's plot through `import`
# scripts and `dxhost convert`, with the text-to-outline tool for the text.
dx_add_tool_test(file_views_test SOURCES file_views_test.cpp TOOLS hpglout fltrhost glyphcrv qxtest qxdrw
                 LIBS dx_qxm)
if(TARGET file_views_test)
  target_compile_definitions(file_views_test PRIVATE DXHOST_EXE="$<TARGET_FILE:dxhost>")
  add_dependencies(file_views_test dxhost)
endif()
