# Plays every scene twice, with GDI's fast paths and without them (each primitive's pixels made
# as a region, clipped and combined pixel by pixel), and fails unless every picture the two runs
# wrote is the same file.
#   cmake -DGALLERY=dxgallery -DSCENES=folder -DOUT=folder -P same_pictures.cmake
file(REMOVE_RECURSE "${OUT}")
foreach(mode fast general)
  set(flags "")
  if(mode STREQUAL "general")
    set(flags --general-gdi)
  endif()
  execute_process(COMMAND "${GALLERY}" ${flags} --out "${OUT}/${mode}" "${SCENES}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the ${mode} run failed:\n${output}")
  endif()
endforeach()
file(GLOB_RECURSE pictures RELATIVE "${OUT}/general" "${OUT}/general/*.png")
list(LENGTH pictures count)
if(count EQUAL 0)
  message(FATAL_ERROR "no pictures written")
endif()
set(differ "")
foreach(picture IN LISTS pictures)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${OUT}/fast/${picture}" "${OUT}/general/${picture}"
                  RESULT_VARIABLE same)
  if(NOT same EQUAL 0)
    list(APPEND differ "${picture}")
  endif()
endforeach()
if(differ)
  message(FATAL_ERROR "pictures that differ between the fast and the general paths: ${differ}")
endif()
message(STATUS "${count} pictures the same on both paths")
