# dx_add_test(<name> SOURCES <files...> [LIBS <targets...>])
# One GoogleTest executable, registered with CTest test by test.
include(GoogleTest)
function(dx_add_test name)
  if(NOT DX_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    DX_TOOL_DIR="${DX_TOOL_DIR}"
    DX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    DX_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name}
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    PROPERTIES ENVIRONMENT "DX_TOOL_DIR=${DX_TOOL_DIR}"
    DISCOVERY_TIMEOUT 60)
endfunction()
