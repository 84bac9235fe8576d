# nimbet_add_test(NAME LIBS lib...) builds tests/NAME.cpp of the calling library into one GoogleTest
# binary and registers each of its tests with CTest, so a library's tests/CMakeLists.txt is one line
# per feature. Extra sources may follow SOURCES; TIMEOUT bounds a test that could hang on a
# pathological input (it catches hangs, not slowness).
function(nimbet_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LIBS;SOURCES" ${ARGN})
  add_executable(${name} ${name}.cpp ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT ${ARG_TIMEOUT})
endfunction()

# nimbet_add_library(NAME ALIAS) declares a library of libs/: public headers under include/, an
# alias target nimbet::ALIAS, and its tests/ folder when tests are on.
function(nimbet_add_library name alias)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  add_library(nimbet::${alias} ALIAS ${name})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                      PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  # Every library of libs/ is linked into the Quick Look extension.
  nimbet_macos_minimum(${name} 14.0)
  if(NIMBET_TESTS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/CMakeLists.txt)
    add_subdirectory(tests)
  endif()
endfunction()
