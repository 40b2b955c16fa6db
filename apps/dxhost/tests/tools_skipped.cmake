# `dxhost tools` on a folder with a good tool and a link that leads nowhere: the good tool is
# listed, the link named on standard error, and the exit status says the listing is not whole.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/tools")
file(COPY "${TOOLDIR}/htmem.dxt" DESTINATION "${WORK}/tools")
file(CREATE_LINK "nowhere.dxt" "${WORK}/tools/gone.dxt" SYMBOLIC)
set(ENV{DXHOST_HOME} "${WORK}/home")
execute_process(COMMAND "${DXHOST}" --tooldir "${WORK}/tools" tools
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status STREQUAL "1")
  message(FATAL_ERROR "exit status ${status}, expected 1\nstdout: ${out}\nstderr: ${err}")
endif()
if(NOT out MATCHES "HMem  kind" OR NOT err MATCHES "gone.dxt: a link that leads nowhere")
  message(FATAL_ERROR "stdout: ${out}\nstderr: ${err}")
endif()
