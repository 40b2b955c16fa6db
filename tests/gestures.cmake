# Cross-module tests of tools driven as a user drives them (tests/gestures/).
add_subdirectory("${CMAKE_CURRENT_SOURCE_DIR}/gestures" "${CMAKE_CURRENT_BINARY_DIR}/gestures")
