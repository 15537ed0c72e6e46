# Helpers that keep every platform area, library and test suite declared the same way.

# qv_add_library(<name> [SHARED|STATIC] SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# Public headers live in <dir>/include.
function(qv_add_library name)
  cmake_parse_arguments(ARG "STATIC" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  if(ARG_STATIC)
    add_library(${name} STATIC ${ARG_SOURCES})
  else()
    add_library(${name} SHARED ${ARG_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# qv_add_tests(<name> SOURCES ... LIBS ...): one GoogleTest executable, registered with ctest.
function(qv_add_tests name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} qv_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT "QUORVANE_ROOT=${CMAKE_BINARY_DIR}/test-root-unused")
endfunction()

# qv_add_fuzzer(<name> SOURCES ... LIBS ...): a libFuzzer target under clang (the
# fuzz preset instruments every library as well); under gcc the same entry point runs over the files
# and directories named on the command line. Its seed corpus is fuzz/seeds/<name> (written by
# fuzz/make_seeds.cpp); a test runs the target over it once. Every target is listed in
# ${CMAKE_BINARY_DIR}/fuzzers.txt (name, binary, seeds) and built by qv_fuzzers.
function(qv_add_fuzzer name)
  if(NOT QV_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} qv_fuzz_support)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_link_libraries(${name} PRIVATE qv_fuzz_driver)
  endif()
  set(seeds ${CMAKE_SOURCE_DIR}/fuzz/seeds/${name})
  if(NOT IS_DIRECTORY ${seeds})
    message(FATAL_ERROR "qv_add_fuzzer(${name}): no seed corpus in ${seeds}")
  endif()
  add_test(NAME ${name}.seeds COMMAND ${name} -runs=0 ${seeds})
  set_tests_properties(${name}.seeds PROPERTIES ENVIRONMENT "QUORVANE_ROOT=${CMAKE_BINARY_DIR}/test-root-unused")
  add_dependencies(qv_fuzzers ${name})
  set_property(GLOBAL APPEND_STRING PROPERTY QV_FUZZ_MANIFEST
               "${name}\t$<TARGET_FILE:${name}>\t${seeds}\n")
endfunction()

function(qv_write_fuzz_manifest)
  get_property(manifest GLOBAL PROPERTY QV_FUZZ_MANIFEST)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzzers.txt CONTENT "${manifest}")
endfunction()

if(QV_FUZZ)
  add_custom_target(qv_fuzzers)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL qv_write_fuzz_manifest)
endif()
