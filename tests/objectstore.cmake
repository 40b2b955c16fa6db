# The host's object store through the real host and the modules that build on it (groups, chains
# with fills, compounds from text, imports and the combine tool, duplicates under failure).
if(DX_BUILD_TESTS AND TARGET tfill AND TARGET glyphcrv AND TARGET fuser AND TARGET fltrhost_core)
  dx_add_tool_test(objectstore_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/objectstore/objectstore_test.cpp
    TOOLS tfill glyphcrv fuser
    LIBS fltrhost_core)
  target_include_directories(objectstore_test PRIVATE ${CMAKE_SOURCE_DIR}/fills/common/testmod)
endif()
