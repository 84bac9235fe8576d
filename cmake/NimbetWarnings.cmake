# Warnings apply to our own targets only: system headers are included with -isystem by CMake.
# -Wmissing-declarations flags a function defined with external linkage that no header declares:
# either it belongs in an anonymous namespace or its header lost it, and an unused one shows.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
                    -Wmissing-declarations)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # clang's -Wmissing-declarations means something else; -Wmissing-prototypes is GCC's check.
  # -Wunused-member-function reports member functions of file-local classes that nothing calls.
  add_compile_options(-Wmissing-prototypes -Wunused-member-function)
endif()
if(NIMBET_WERROR)
  add_compile_options(-Werror)
endif()
