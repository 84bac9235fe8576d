# Warnings apply to our own targets only: system headers are included with -isystem by CMake.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
if(NIMBET_WERROR)
  add_compile_options(-Werror)
endif()
