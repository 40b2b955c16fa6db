# The speller's word check on the dictionary built from the system word list, the main list on
# file and in memory, with and without the learned-word cache, beside Hunspell's spell() on the
# same words (Debian's libhunspell-dev with hunspell-en-us; bench only).
if(TARGET speller_core)
  find_package(PkgConfig)
  if(PkgConfig_FOUND)
    pkg_check_modules(DX_HUNSPELL IMPORTED_TARGET hunspell)
  endif()
  if(DX_HUNSPELL_FOUND AND EXISTS "/usr/share/hunspell/en_US.dic" AND TARGET speller_dictionaries)
    add_executable(bench_speller ${CMAKE_CURRENT_LIST_DIR}/bench_speller.cpp)
    target_link_libraries(bench_speller PRIVATE speller_core dxhostapp benchmark::benchmark PkgConfig::DX_HUNSPELL)
    target_compile_definitions(bench_speller PRIVATE SPELLER_DICTIONARY="${DX_TOOL_DIR}/DRAXEL.DIC"
                               SPELLER_USER_ENV="${DX_TOOL_DIR}/USER.DIC" SPELLER_WORDLIST="${SPELLER_WORDLIST}")
    add_dependencies(bench_speller speller_dictionaries)
    # Suggestions for one-edit misspellings beside Hunspell's suggest() on the same words.
    add_executable(bench_speller_suggest ${CMAKE_CURRENT_LIST_DIR}/bench_speller_suggest.cpp)
    target_link_libraries(bench_speller_suggest PRIVATE speller_core dxhostapp benchmark::benchmark PkgConfig::DX_HUNSPELL)
    target_compile_definitions(bench_speller_suggest PRIVATE SPELLER_DICTIONARY="${DX_TOOL_DIR}/DRAXEL.DIC"
                               SPELLER_USER_ENV="${DX_TOOL_DIR}/USER.DIC" SPELLER_WORDLIST="${SPELLER_WORDLIST}")
    add_dependencies(bench_speller_suggest speller_dictionaries)
  else()
    message(WARNING "Hunspell or its en_US dictionary not found: bench_speller is not built (apt-get install libhunspell-dev hunspell-en-us)")
  endif()
endif()
