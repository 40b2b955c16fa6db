# bench_ppd: a print job's eight screen queries (four angles, four procedures) on a printer's PPD
# file, through the real host's file services and handles, beside libcups2's PPD interface
# (Debian's libcups2-dev: ppdOpenFile, ppdFindAttr) answering the same queries on the same files.
if(TARGET separator_core)
  find_path(PPD_CUPS_INCLUDE cups/ppd.h)
  find_library(PPD_CUPS_LIB cups)
  if(PPD_CUPS_INCLUDE AND PPD_CUPS_LIB)
    add_executable(bench_ppd "${CMAKE_CURRENT_LIST_DIR}/bench_ppd.cpp")
    target_include_directories(bench_ppd SYSTEM PRIVATE "${PPD_CUPS_INCLUDE}")
    target_link_libraries(bench_ppd PRIVATE separator_core dxhostapp benchmark::benchmark "${PPD_CUPS_LIB}")
    target_compile_options(bench_ppd PRIVATE -Wno-deprecated-declarations)
  else()
    message(WARNING "libcups not found: no PPD benchmark (apt-get install libcups2-dev)")
  endif()
endif()
