# nimbet_macos_minimum(TARGET VERSION) builds TARGET for macOS VERSION and later: the compiler then
# refuses calls to anything newer (the SDK's availability marks) and the binary records the
# minimum. It is set per target because the deliverables differ (the extension and every library
# it links 14.0, the update bridge 12.0); leave CMAKE_OSX_DEPLOYMENT_TARGET unset. No-op elsewhere.
function(nimbet_macos_minimum target version)
  if(NOT APPLE)
    return()
  endif()
  if(CMAKE_GENERATOR STREQUAL "Xcode")
    set_target_properties(${target} PROPERTIES XCODE_ATTRIBUTE_MACOSX_DEPLOYMENT_TARGET ${version})
  else()
    target_compile_options(${target} PRIVATE -mmacosx-version-min=${version})
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "STATIC_LIBRARY")
      target_link_options(${target} PRIVATE -mmacosx-version-min=${version})
    endif()
  endif()
endfunction()

# nimbet_static_archive(TARGET NAME DIRS...) defines the imported target TARGET for the static
# archive libNAME.a found in DIRS (a pkg-config module's library folders, then the usual places).
# On a Mac, pkg-config and find_library pick the shared library, which the extension must not load.
function(nimbet_static_archive target name)
  find_library(${target}_ARCHIVE NAMES lib${name}.a HINTS ${ARGN})
  if(NOT ${target}_ARCHIVE)
    message(FATAL_ERROR "lib${name}.a not found (searched ${ARGN} and the usual places): the "
                        "extension links it statically. Homebrew's package installs it.")
  endif()
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${${target}_ARCHIVE})
endfunction()
