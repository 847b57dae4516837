# pv_gtest(NAME SOURCES... DEPS ... [LABELS ...] [WINDOW]): one GoogleTest executable
# registered with ctest. WINDOW tests run inside one offscreen QApplication
# (tests/support/WindowTestMain.cpp) instead of GoogleTest's own main.
function(pv_gtest name)
  cmake_parse_arguments(ARG "WINDOW" "" "SOURCES;DEPS;LABELS" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_WINDOW)
    target_link_libraries(${name} PRIVATE pv_window_test_main pv_testsupport_window)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE GTest::gtest pv_testsupport ${ARG_DEPS} pv_warnings)
  target_compile_definitions(${name} PRIVATE
    PV_CORPORA_DIR="${PV_CORPORA_DIR}"
    PV_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures"
    PV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${ARG_LABELS}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# pv_window_qtest(NAME SOURCES... DEPS ... [LABELS ...]): one Qt Test window test
# (its main is PV_WINDOW_TEST_MAIN), run offscreen as one ctest test.
function(pv_window_qtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE pv_testsupport_window ${ARG_DEPS} pv_warnings)
  target_compile_definitions(${name} PRIVATE
    PV_CORPORA_DIR="${PV_CORPORA_DIR}"
    PV_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 180
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1")
endfunction()
