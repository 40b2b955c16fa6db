# Warnings as errors for everything the project compiles itself.
# Unused parameters are common in Windows callbacks and tool entries, so they stay quiet.
add_compile_options(-Wall -Wextra -Wno-unused-parameter -Wno-cast-function-type -Werror)
# GetProcAddress answers a FARPROC that callers cast to the entry's real type, as on Windows.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # Packed records legitimately hand out member addresses; we copy through memcpy where alignment matters.
  add_compile_options(-Wno-address-of-packed-member)
endif()
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-Wno-address-of-packed-member -Wno-unknown-warning-option)
endif()
