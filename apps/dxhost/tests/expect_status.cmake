# Runs dxhost with WORDS and checks its exit status (STATUS) and that standard error matches
# EXPECT, and that nothing but errors was printed for a failing run.
execute_process(COMMAND "${DXHOST}" --tooldir "${TOOLDIR}" ${WORDS}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status STREQUAL "${STATUS}")
  message(FATAL_ERROR "exit status ${status}, expected ${STATUS}\nstdout: ${out}\nstderr: ${err}")
endif()
if(NOT err MATCHES "${EXPECT}")
  message(FATAL_ERROR "standard error does not say \"${EXPECT}\":\n${err}")
endif()
if(NOT out STREQUAL "")
  message(FATAL_ERROR "a failing run printed to standard output:\n${out}")
endif()
