# Shared build settings and the helpers every folder uses to declare its
# libraries, programs and tests, so warnings and sanitizers are set once.

add_library(sonalt_options INTERFACE)
target_compile_options(sonalt_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wswitch -Wnon-virtual-dtor
  $<$<BOOL:${SONALT_WERROR}>:-Werror>)
target_include_directories(sonalt_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_definitions(sonalt_options INTERFACE
  SONALT_VERSION_TEXT="${SONALT_VERSION_TEXT}")

if(SONALT_SANITIZE)
  target_compile_options(sonalt_options INTERFACE
    -fsanitize=${SONALT_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(sonalt_options INTERFACE -fsanitize=${SONALT_SANITIZE})
endif()

find_package(Threads REQUIRED)

# sonalt_library(NAME SOURCES ... [DEPS ...])
function(sonalt_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC sonalt_options ${ARG_DEPS})
endfunction()

# sonalt_test(NAME SOURCES ... [DEPS ...]): a GoogleTest program whose cases
# CTest discovers when the tests run.
function(sonalt_test name)
  if(NOT SONALT_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE sonalt_options ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()
