# The host's object store through the real host and the modules that build on it (groups, chains
# with fills, compounds from text, imports and the combine tool, duplicates under failure).
if(DX_BUILD_TESTS AND TARGET tfill AND TARGET glyphcrv AND TARGET fuser AND TARGET fltrhost AND TARGET qxm_test_filters)
  dx_add_tool_test(objectstore_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/objectstore/objectstore_test.cpp
    TOOLS tfill glyphcrv fuser fltrhost
    LIBS fltrhost_core dx_qxm)
  target_include_directories(objectstore_test PRIVATE ${CMAKE_SOURCE_DIR}/fills/common/testmod)
  # The filter bridge finds its import filters beside itself: the scripted test filter goes into
  # the test's tool folder.
  set(filter "${CMAKE_BINARY_DIR}/testfilters/qxtest.FLT")
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/objectstore_test_tools/.qxtest.copied")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${filter}" "${CMAKE_CURRENT_BINARY_DIR}/objectstore_test_tools/"
    COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
    DEPENDS qxm_test_filters "${filter}"
    VERBATIM)
  add_custom_target(objectstore_test_filter DEPENDS "${stamp}")
  add_dependencies(objectstore_test objectstore_test_filter)
endif()
