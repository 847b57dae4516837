# Common warning flags for every target of ours.
add_library(pv_warnings INTERFACE)
target_compile_options(pv_warnings INTERFACE
  $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -Wpedantic -Wno-unused-parameter>)
