# Under AddressSanitizer the web view tests run with new_delete_type_mismatch off: Qt WebEngine
# itself frees some objects through a base type without a virtual destructor, which is not
# ours to mend. Leak checking is off for them as well: Chromium and Qt's font and widget
# caches keep process-wide objects until exit, and the system libraries have no frame
# pointers, so those reports cannot be told from ours. Every other check stays on, and the
# other tests keep leak checking (tools/lsan.supp names the Firebird engine's own). (A
# property of its own: a discovered test's properties cannot carry two ENVIRONMENT entries.)
set(PV_WEBVIEW_ASAN_MODIFICATION "")
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*address")
  set(PV_WEBVIEW_ASAN_MODIFICATION
      "ASAN_OPTIONS=string_append::new_delete_type_mismatch=0:detect_leaks=0")
endif()

# pv_webview_test(TEST...): a test registered by hand that runs a web view gets the same.
function(pv_webview_test)
  if(PV_WEBVIEW_ASAN_MODIFICATION)
    set_tests_properties(${ARGN} PROPERTIES ENVIRONMENT_MODIFICATION "${PV_WEBVIEW_ASAN_MODIFICATION}")
  endif()
endfunction()

# pv_gtest(NAME SOURCES... DEPS ... [LABELS ...] [WINDOW] [WEBVIEW]): one GoogleTest executable
# registered with ctest. WINDOW tests run inside one offscreen QApplication
# (tests/support/WindowTestMain.cpp) instead of GoogleTest's own main. WINDOW and WEBVIEW
# tests (these start the real program, which has a web view) get the web view's ASan options.
function(pv_gtest name)
  cmake_parse_arguments(ARG "WINDOW;WEBVIEW" "" "SOURCES;DEPS;LABELS" ${ARGN})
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
  # Labels go on the folder's tests: a discovered test's properties cannot carry a list, and
  # "LABELS sending;app" would spill "app" into the next property.
  set_property(DIRECTORY APPEND PROPERTY LABELS ${ARG_LABELS})
  set(properties ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if((ARG_WINDOW OR ARG_WEBVIEW) AND PV_WEBVIEW_ASAN_MODIFICATION)
    list(APPEND properties ENVIRONMENT_MODIFICATION "${PV_WEBVIEW_ASAN_MODIFICATION}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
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
  if(PV_WEBVIEW_ASAN_MODIFICATION)
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT_MODIFICATION "${PV_WEBVIEW_ASAN_MODIFICATION}")
  endif()
endfunction()
