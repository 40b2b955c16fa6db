# The host's object store through the real host and the modules that build on it (groups, chains
# with fills, compounds from text, imports and the combine tool, duplicates under failure). The
# filter bridge finds its import filters beside itself, so the scripted test filter shares the
# test's tool folder.
dx_add_tool_test(objectstore_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/objectstore/objectstore_test.cpp
  TOOLS tfill glyphcrv fuser fltrhost qxtest
  LIBS fltrhost_core dx_qxm)
if(TARGET objectstore_test)
  target_include_directories(objectstore_test PRIVATE ${CMAKE_SOURCE_DIR}/fills/common/testmod)
endif()
