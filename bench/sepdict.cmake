# bench_sepdict: a printed job separated into its four process plates by Ghostscript at 72 dpi:
# through the separations tool's procedure sets (the plates as four pages of 8-bit gray), beside
# Ghostscript's own separating device (tiffsep) on the same job. The job is the real host's print
# of a drawing of 500 and 5,000 filled shapes in CMYK.
find_program(SEPDICT_GS gs)
if(TARGET separator_pack AND SEPDICT_GS)
  add_executable(bench_sepdict "${CMAKE_CURRENT_LIST_DIR}/bench_sepdict.cpp")
  target_link_libraries(bench_sepdict PRIVATE separator_core dxhostapp benchmark::benchmark)
  target_compile_definitions(bench_sepdict PRIVATE SEPARATOR_FILE="$<TARGET_PROPERTY:separator,DX_TOOL_FILE>"
                                                   SEPDICT_GS="${SEPDICT_GS}")
  add_dependencies(bench_sepdict separator_pack)
endif()
