# Plays every scene twice, with GDI's fast paths and without them (each primitive's pixels made
# as a region, clipped and combined pixel by pixel), and fails unless every picture the two runs
# wrote is the same file.
#   cmake -DGALLERY=dxgallery -DSCENES=folder -DOUT=folder -P same_pictures.cmake
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
# The two runs go side by side (the commands of one execute_process run at once), each writing
# its own log: the test takes one run's time, not two.
execute_process(COMMAND sh -c "exec \"$0\" --out \"$1\" \"$2\" > \"$1.log\" 2>&1" "${GALLERY}" "${OUT}/fast" "${SCENES}"
                COMMAND sh -c "exec \"$0\" --general-gdi --out \"$1\" \"$2\" > \"$1.log\" 2>&1" "${GALLERY}" "${OUT}/general" "${SCENES}"
                RESULTS_VARIABLE statuses)
foreach(mode fast general)
  list(POP_FRONT statuses status)
  if(NOT status EQUAL 0)
    file(READ "${OUT}/${mode}.log" output)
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
