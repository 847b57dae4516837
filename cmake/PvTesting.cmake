# pv_gtest(NAME SOURCES... DEPS ...): one GoogleTest executable registered with ctest.
function(pv_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main ${ARG_DEPS} pv_warnings)
  target_compile_definitions(${name} PRIVATE
    PV_CORPORA_DIR="${PV_CORPORA_DIR}"
    PV_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures"
    PV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${ARG_LABELS}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
