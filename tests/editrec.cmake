# The edit recorder (a test-only tool that writes down what it is sent) and the tests of the
# host's copy, paste, duplicate, delete and undo as a user gives them.
dx_add_tool_module(editrec SOURCES editrec/editrec.cpp RC editrec/editrec.rc DESTINATION "${DX_TEST_TOOL_DIR}")
if(TARGET editrec)
  target_include_directories(editrec PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/editrec")
endif()
dx_add_tool_test(edit_commands_test SOURCES editrec/edit_commands_test.cpp TOOLS editrec)
if(TARGET edit_commands_test)
  target_include_directories(edit_commands_test PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/editrec")
endif()
