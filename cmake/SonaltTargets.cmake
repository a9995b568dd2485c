# Shared build settings and the helpers every folder uses to declare its
# libraries, programs and tests, so warnings, sanitizers and the include
# layering are set once.

add_library(sonalt_options INTERFACE)
target_compile_options(sonalt_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wswitch -Wnon-virtual-dtor
  $<$<BOOL:${SONALT_WERROR}>:-Werror>)

if(SONALT_SANITIZE)
  target_compile_options(sonalt_options INTERFACE
    -fsanitize=${SONALT_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(sonalt_options INTERFACE -fsanitize=${SONALT_SANITIZE})
endif()

find_package(Threads REQUIRED)

# Sources include by paths from the top of the tree ("core/convert/naming.h"),
# but the top of the tree is no include folder. Each target gets its own tree
# of links instead, build/include/<target>/<folder>/<header> -> the source
# header, as its include folder (PUBLIC for a library): a target sees the
# headers of its own folder and of what it links, nothing else, so a core/
# file that includes a platform/ui or Qt header does not compile.
#
# A header belongs to the target that compiles the .cpp of the same name,
# else to the folder's first target. The headers are found when CMake runs
# (and again whenever one is added or removed), and with SONALT_CHECK_HEADERS
# each is compiled on its own against its target's include folders.
set(SONALT_INCLUDE_ROOT "${PROJECT_BINARY_DIR}/include")
add_custom_target(check_headers)

function(_sonalt_register target scope)
  set(tree "${SONALT_INCLUDE_ROOT}/${target}")
  target_include_directories(${target} ${scope} "${tree}")
  get_property(targets DIRECTORY PROPERTY SONALT_FOLDER_TARGETS)
  if(NOT targets)
    cmake_language(DEFER CALL _sonalt_folder_headers)
  endif()
  set_property(DIRECTORY APPEND PROPERTY SONALT_FOLDER_TARGETS ${target})
endfunction()

# Runs once a folder's CMakeLists.txt is done, when all its targets exist.
function(_sonalt_folder_headers)
  get_property(targets DIRECTORY PROPERTY SONALT_FOLDER_TARGETS)
  list(GET targets 0 first)
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  file(GLOB headers CONFIGURE_DEPENDS RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}"
    "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  foreach(target IN LISTS targets)
    file(REMOVE_RECURSE "${SONALT_INCLUDE_ROOT}/${target}")
    set(owned_${target})
  endforeach()
  foreach(header IN LISTS headers)
    string(REGEX REPLACE "\\.h$" ".cpp" source "${header}")
    set(owner ${first})
    foreach(target IN LISTS targets)
      get_target_property(sources ${target} SOURCES)
      if(source IN_LIST sources)
        set(owner ${target})
        break()
      endif()
    endforeach()
    file(MAKE_DIRECTORY "${SONALT_INCLUDE_ROOT}/${owner}/${folder}")
    file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}/${header}"
      "${SONALT_INCLUDE_ROOT}/${owner}/${folder}/${header}" SYMBOLIC)
    list(APPEND owned_${owner} "${folder}/${header}")
  endforeach()
  if(SONALT_CHECK_HEADERS)
    foreach(target IN LISTS targets)
      if(owned_${target})
        _sonalt_check_headers(${target} ${owned_${target}})
      endif()
    endforeach()
  endif()
endfunction()

# One translation unit per header, holding nothing but its include, built
# with what the owning target builds with.
function(_sonalt_check_headers target)
  set(check_sources)
  foreach(header IN LISTS ARGN)
    string(MAKE_C_IDENTIFIER "${header}" stem)
    set(check_source "${PROJECT_BINARY_DIR}/check_headers/${target}/${stem}.cpp")
    file(CONFIGURE OUTPUT "${check_source}" CONTENT "#include \"${header}\"\n")
    list(APPEND check_sources "${check_source}")
  endforeach()
  add_library(${target}_check_headers OBJECT EXCLUDE_FROM_ALL ${check_sources})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    get_target_property(deps ${target} SONALT_DEPS)
    target_include_directories(${target}_check_headers PRIVATE "${SONALT_INCLUDE_ROOT}/${target}")
    target_link_libraries(${target}_check_headers PRIVATE sonalt_options ${deps})
  else()
    target_link_libraries(${target}_check_headers PRIVATE ${target})
  endif()
  add_dependencies(check_headers ${target}_check_headers)
endfunction()

# sonalt_library(NAME SOURCES ... [DEPS ...])
function(sonalt_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC sonalt_options ${ARG_DEPS})
  _sonalt_register(${name} PUBLIC)
endfunction()

# sonalt_program(NAME SOURCES ... [DEPS ...])
function(sonalt_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE sonalt_options ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES SONALT_DEPS "${ARG_DEPS}")
  _sonalt_register(${name} PRIVATE)
endfunction()

# The tests' shared helpers, included as "tests/<part>/<helper>.h" (by the
# tests and the fuzz targets): a tree that shows the tests folder and
# nothing else of the sources.
add_library(sonalt_test_support INTERFACE)
file(MAKE_DIRECTORY "${SONALT_INCLUDE_ROOT}/sonalt_test_support")
file(CREATE_LINK "${PROJECT_SOURCE_DIR}/tests" "${SONALT_INCLUDE_ROOT}/sonalt_test_support/tests" SYMBOLIC)
target_include_directories(sonalt_test_support INTERFACE "${SONALT_INCLUDE_ROOT}/sonalt_test_support")

# sonalt_test(NAME SOURCES ... [DEPS ...]): a GoogleTest program whose cases
# CTest discovers when the tests run. Tests include their shared helpers as
# "tests/<part>/<helper>.h", through sonalt_test_support.
# REAL_TIME: its cases play through a sound server and check what arrived
# in time, so they run alone; beside a full -j of other tests a starved
# server underruns.
function(sonalt_test name)
  if(NOT SONALT_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "REAL_TIME" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE sonalt_options ${ARG_DEPS} sonalt_test_support
    GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  if(ARG_REAL_TIME)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES RUN_SERIAL TRUE)
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
