# NIMBET_SANITIZE instruments every target; NIMBET_FUZZ adds libFuzzer's coverage hooks to the
# libraries so that the fuzz binaries (linked with -fsanitize=fuzzer in fuzz/) can steer by them.
if(NIMBET_SANITIZE OR NIMBET_FUZZ)
  set(nimbet_sanitizers "address,undefined")
  if(NIMBET_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      message(FATAL_ERROR "NIMBET_FUZZ needs clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
    endif()
    set(nimbet_sanitizers "fuzzer-no-link,${nimbet_sanitizers}")
    # The usual mark of a fuzzing build: the libraries then take the paths that only long inputs
    # reach (a paragraph handed out a stretch at a time) on the short inputs a fuzzer makes.
    add_compile_definitions(FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
  endif()
  add_compile_options(-fsanitize=${nimbet_sanitizers} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
