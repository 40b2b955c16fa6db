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

# dx_add_tool_folder(<target> <dir> <module targets...>)
# A build target that copies the packed tool files of the modules into <dir>, so a host started
# on <dir> loads exactly those tools.
function(dx_add_tool_folder target dir)
  file(MAKE_DIRECTORY "${dir}")
  set(copies)
  foreach(m IN LISTS ARGN)
    set(src "$<TARGET_PROPERTY:${m},DX_TOOL_FILE>")
    set(stamp "${dir}/.${m}.copied")
    add_custom_command(OUTPUT "${stamp}"
      COMMAND "${CMAKE_COMMAND}" -E copy "${src}" "${dir}/"
      COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
      DEPENDS ${m}_pack "${src}"
      COMMENT "Tool folder ${target}: ${m}"
      VERBATIM)
    list(APPEND copies "${stamp}")
  endforeach()
  add_custom_target(${target} DEPENDS ${copies})
endfunction()

# dx_add_tool_test(<name> SOURCES <files...> [TOOLS <module targets...>] [LIBS <targets...>]
#                  [DATA <dir>])
# A test on the one test kit (platform/hostapp/testing, docs/testing.md). It gets a private tool
# folder holding exactly the packed tool files of TOOLS (copied there by the build), so the host
# it starts loads those tools and no others: DX_TEST_TOOL_DIR names the folder, DX_TEST_DATA_DIR
# the test-data folder (DATA, relative to the test's source folder; default testdata).
function(dx_add_tool_test name)
  if(NOT DX_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "DATA" "SOURCES;TOOLS;LIBS" ${ARGN})
  dx_add_test(${name} SOURCES ${T_SOURCES} LIBS dx_testkit ${T_LIBS})
  set(tools "${CMAKE_CURRENT_BINARY_DIR}/${name}_tools")
  if(T_TOOLS)
    dx_add_tool_folder(${name}_tools "${tools}" ${T_TOOLS})
    add_dependencies(${name} ${name}_tools)
  else()
    file(MAKE_DIRECTORY "${tools}")
  endif()
  if(T_DATA)
    get_filename_component(data "${T_DATA}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  else()
    set(data "${CMAKE_CURRENT_SOURCE_DIR}/testdata")
  endif()
  target_compile_definitions(${name} PRIVATE DX_TEST_TOOL_DIR="${tools}" DX_TEST_DATA_DIR="${data}")
endfunction()
