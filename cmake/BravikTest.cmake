# bravik_add_test(NAME name SOURCES ... LIBS ...): one GoogleTest executable, discovered by CTest.
# Under mingw the tests run through Wine (see cmake/mingw-w64-x86_64.cmake).
include_guard(GLOBAL)

function(bravik_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock_main bravik_warnings)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  # The source tree, for a test that reads a file the project ships (docs/sample.hex).
  target_compile_definitions(${T_NAME} PRIVATE BRAVIK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(CMAKE_CROSSCOMPILING)
    # Discovery would have to run the test under Wine at build time; register the binary whole instead.
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    if(T_LABELS)
      set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
    endif()
  else()
    # Runs that keep a flash log write it under the build folder, never into the home folder.
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${T_LABELS}"
                         ENVIRONMENT "XDG_STATE_HOME=${CMAKE_BINARY_DIR}/test-state")
  endif()
endfunction()
