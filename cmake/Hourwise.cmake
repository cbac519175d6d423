# Helpers shared by every module: one static library per module, warnings per target,
# optional sanitizers, and one function that adds a GoogleTest executable.

function(hw_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
endfunction()

# Undefined behaviour stops the program like a memory fault does, so that neither a test run nor
# a fuzzer passes over it. In a fuzzing build the libraries also carry the fuzzer's coverage
# counters (without its main); the sanitizers' runtime answers them in other programs.
function(hw_sanitize target)
  if(HOURWISE_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=undefined
                                             -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=undefined)
  endif()
  if(HOURWISE_FUZZ)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
  endif()
endfunction()

# hw_module(<target> SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
function(hw_module target)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  hw_warnings(${target})
  hw_sanitize(${target})
endfunction()

# hw_test(<name> SOURCES ... DEPS ... [LABELS ...])
# Tests find the source tree through HOURWISE_SOURCE_DIR.
function(hw_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE HOURWISE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  hw_warnings(${name})
  hw_sanitize(${name})
  # Discover when ctest runs, not at build time: the database tests are parameterised over the
  # servers that the test script starts after the build.
  set(properties TIMEOUT 300 ENVIRONMENT "HOURWISE_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  if(ARG_LABELS)
    string(REPLACE ";" "," labels "${ARG_LABELS}")
    list(APPEND properties LABELS "${labels}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${properties})
endfunction()
