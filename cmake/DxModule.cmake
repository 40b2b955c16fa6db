# dx_add_tool_module(<name> SOURCES <files...> RC <script.rc> [FILE <8.3 file name>] [FILTER]
#                    [LIBS <targets...>] [DESTINATION <folder>] [DESCRIPTION <text>])
#
# Builds a module's ELF shared object, compiles its resource script and packs both into one
# tool file: <file>.dxt (an import filter with FILTER: <file>.FLT) in ${DX_TOOL_DIR}, or in
# DESTINATION (the probes of the tests go to ${DX_TEST_TOOL_DIR}, out of the host's tool folder).
# FILE defaults to the target name; file and module names are lower-case 8.3. The packed path is
# the target's DX_TOOL_FILE property and the packing target is <name>_pack. The modules of the
# product (no DESTINATION) are listed in the global property DX_PRODUCT_TOOLS.
#
# Symbols are hidden unless marked DX_EXPORT, and GCC's unique symbols are off, so that
# FreeLibrary really unloads the module and the next load starts with fresh state.
set(DX_TEST_TOOL_DIR "${CMAKE_BINARY_DIR}/testtools")
file(MAKE_DIRECTORY "${DX_TEST_TOOL_DIR}")

# Code that ends up in a module: hidden unless marked DX_EXPORT, position-independent, and
# without GCC's unique symbols (which would keep a module loaded after FreeLibrary).
function(dx_module_code target)
  set_target_properties(${target} PROPERTIES
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    POSITION_INDEPENDENT_CODE ON)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -fno-gnu-unique)
  endif()
endfunction()

function(dx_add_tool_module name)
  cmake_parse_arguments(M "FILTER" "RC;FILE;DESTINATION;DESCRIPTION" "SOURCES;LIBS" ${ARGN})
  if(NOT M_RC)
    message(FATAL_ERROR "dx_add_tool_module(${name}): RC <script.rc> is required")
  endif()
  if(M_FILE)
    set(file "${M_FILE}")
  else()
    string(TOLOWER "${name}" file)
  endif()
  string(REGEX MATCH "^([^.]*)(\\.(.*))?$" _match "${file}")
  set(base "${CMAKE_MATCH_1}")
  set(ext "${CMAKE_MATCH_3}")
  if(ext STREQUAL "")
    if(M_FILTER)
      set(ext "FLT")
    else()
      set(ext "dxt")
    endif()
  endif()
  if(NOT base MATCHES "^[a-z0-9_~!#$%&'@^()-]+$" OR base MATCHES "^.........")
    message(FATAL_ERROR "dx_add_tool_module(${name}): '${base}' is not a lower-case 8.3 name; give FILE")
  endif()
  if(NOT ext MATCHES "^[A-Za-z0-9]?[A-Za-z0-9]?[A-Za-z0-9]$")
    message(FATAL_ERROR "dx_add_tool_module(${name}): extension '${ext}' is not 8.3")
  endif()
  if(M_DESTINATION)
    set(dest "${M_DESTINATION}")
  else()
    set(dest "${DX_TOOL_DIR}")
    set_property(GLOBAL APPEND PROPERTY DX_PRODUCT_TOOLS ${name})
  endif()
  if(M_DESCRIPTION)
    set(description "${M_DESCRIPTION}")
  else()
    set(description "${base}")
  endif()
  get_filename_component(rc "${M_RC}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(rcdir "${rc}" DIRECTORY)

  add_library(${name} MODULE ${M_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME "${base}")
  dx_module_code(${name})
  target_link_libraries(${name} PRIVATE dxwin ${M_LIBS})
  if(TARGET dx_host_iface)
    target_link_libraries(${name} PRIVATE dx_host_iface)
  endif()

  set(res "${CMAKE_CURRENT_BINARY_DIR}/${name}.res")
  add_custom_command(OUTPUT "${res}"
    COMMAND dxrc -I "${rcdir}" -I "${CMAKE_CURRENT_SOURCE_DIR}" -o "${res}" --depfile "${res}.d" "${rc}"
    DEPENDS dxrc "${rc}"
    DEPFILE "${res}.d"
    COMMENT "Compiling resources of ${name}"
    VERBATIM)
  set(out "${dest}/${base}.${ext}")
  add_custom_command(OUTPUT "${out}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${dest}"
    COMMAND dxpack --module "${base}" --description "${description}" --res "${res}"
            --elf "$<TARGET_FILE:${name}>" -o "${out}"
    DEPENDS dxpack "${res}" ${name}
    COMMENT "Packing ${base}.${ext}"
    VERBATIM)
  add_custom_target(${name}_pack ALL DEPENDS "${out}")
  set_target_properties(${name} PROPERTIES DX_TOOL_FILE "${out}")
endfunction()

# dx_add_module_library(<name> SOURCES <files...> [LIBS <targets...>] [INCLUDE <dirs...>])
#
# A static library compiled into tool modules (a subsystem's common/ code, or a module's own
# core that its tests link). Hidden like the module's own code and without GCC's unique
# symbols, so that every module keeps its own copy and unloads cleanly; position-independent
# because it ends up in a shared object. Its folder (or INCLUDE) is its public include path;
# it links the host interface and the Windows layer.
function(dx_add_module_library name)
  cmake_parse_arguments(L "" "" "SOURCES;LIBS;INCLUDE" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  if(L_INCLUDE)
    target_include_directories(${name} PUBLIC ${L_INCLUDE})
  else()
    target_include_directories(${name} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  target_link_libraries(${name} PUBLIC dx_host_iface dxwin ${L_LIBS})
  dx_module_code(${name})
endfunction()
