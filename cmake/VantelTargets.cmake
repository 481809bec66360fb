# Our own targets share one set of flags. The DSP fixes the order of float evaluation, so
# contraction into fused multiply-adds and fast-math are off everywhere.
function(vantel_flags target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -ffp-contract=off -fno-fast-math)
  if(VANTEL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC 12 at -O3 reports overlapping copies inside std::string, and uninitialised reads in
    # std::optional and std::variant moves, that cannot happen.
    target_compile_options(${target} PRIVATE -Wno-restrict -Wno-maybe-uninitialized)
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/libs ${PROJECT_SOURCE_DIR}/src)
endfunction()

# A library is every .cpp below its folder: later work only adds files.
function(vantel_library name dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(srcs)
    add_library(${name} STATIC ${srcs})
  else()
    add_library(${name} STATIC ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  vantel_flags(${name})
endfunction()

# One GoogleTest binary per folder of tests/, each case registered with CTest; with WHOLE the
# caller registers the binary itself (a suite that needs a display runs under one).
function(vantel_test_suite name dir)
  cmake_parse_arguments(S "WHOLE" "" "" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  # Every test binary counts allocations the one way (tests/support/alloc_count.hpp).
  add_executable(${name} ${srcs} ${PROJECT_SOURCE_DIR}/tests/support/alloc_count.cpp)
  vantel_flags(${name})
  # The shared test support (tests/support/, the suites' own helpers) is for test targets only.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${S_UNPARSED_ARGUMENTS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    VANTEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VANTEL_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(NOT S_WHOLE)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${name}")
  endif()
endfunction()
