# Adds each listed sub-folder that has a CMakeLists.txt, so folders of work in progress
# join the build without editing the parent file. A listed folder that does not exist is an
# error (a typo or a folder removed without its entry).
function(reader_add_subdirs)
  foreach(dir IN LISTS ARGN)
    if(NOT IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
      message(FATAL_ERROR "reader_add_subdirs: ${CMAKE_CURRENT_SOURCE_DIR}/${dir} does not exist")
    endif()
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# Test sources are compiled at -O0: they are most of the compile time (large tables of cases,
# many instantiations), and their speed does not matter; the code they test keeps the build's
# own level. In the sanitized tree this also spares optimising their instrumented code, which
# takes several times as long as the rest.
function(reader_test_optimisation name)
  target_compile_options(${name} PRIVATE -O0)
endfunction()

# The sanitizers' options (READER_SANITIZE) for the given tests.
function(reader_sanitizer_environment)
  if(READER_SANITIZER_ENV)
    set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT ${READER_SANITIZER_ENV})
  endif()
endfunction()

# Tests whose programs load Qt WebEngine: its library deletes objects with a size other than
# the one they were made with, which AddressSanitizer reports; that check is off for them.
function(reader_tests_load_webengine)
  if(READER_SANITIZE)
    set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT
      "ASAN_OPTIONS=${READER_ASAN_OPTIONS}:new_delete_type_mismatch=0")
  endif()
endfunction()

# reader_add_test(<name> SOURCES ... LIBS ... [TIMEOUT s] [LABELS ...])
# One GoogleTest executable, run by CTest headless with the shared test main; labelled "library"
# (the tests scripts/test runs again in the sanitized tree).
function(reader_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE reader_test_support ${T_LIBS})
  reader_test_optimisation(${name})
  set_property(GLOBAL APPEND PROPERTY READER_LIBRARY_TESTS ${name})
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  math(EXPR T_TIMEOUT "${T_TIMEOUT} * ${READER_TEST_TIME_SCALE}")
  set(labels library ${T_LABELS})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1;LC_NUMERIC=C;READER_SITE_HOST=127.0.0.1:9"
    LABELS "${labels}")
  reader_sanitizer_environment(${name})
endfunction()

# A test that drives the real app binary (testsupport::AppDriver) on a virtual X display.
find_program(READER_XVFB_RUN xvfb-run)
# Tests on a virtual display run through tests/support/xvfb-run-one, which gives every parallel
# run a display number of its own.
if(READER_XVFB_RUN)
  set(READER_XVFB ${PROJECT_SOURCE_DIR}/tests/support/xvfb-run-one)
endif()
function(reader_add_app_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE reader_test_support ${T_LIBS})
  reader_test_optimisation(${name})
  target_compile_definitions(${name} PRIVATE READER_APP_BINARY="$<TARGET_FILE:reader>")
  add_dependencies(${name} reader)
  if(NOT READER_XVFB_RUN)
    message(FATAL_ERROR "xvfb-run is needed for ${name}")
  endif()
  add_test(NAME ${name} COMMAND ${READER_XVFB} -s "-screen 0 2560x1600x24" $<TARGET_FILE:${name}>)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  math(EXPR T_TIMEOUT "${T_TIMEOUT} * ${READER_TEST_TIME_SCALE}")
  # A journey waits on what the app reports, not on time, on a display of its own: journeys run
  # side by side.
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;QTWEBENGINE_DISABLE_SANDBOX=1;LC_NUMERIC=C;READER_SITE_HOST=127.0.0.1:9"
    LABELS "app;${T_LABELS}")
  reader_sanitizer_environment(${name})
endfunction()

# reader_add_grab_test(<name> TARGET <test program> [FILTER gtest-filter] [SCREEN WxH]
#                      [TIMEOUT s] [WRAPPER command])
# Runs (part of) a test program on a virtual X display, for tests that need real looks (page
# grabs, the PNGs land in <build>/grabs) or a real X server; WRAPPER runs before the program
# (e.g. a tray host). Skipped where xvfb-run is missing.
function(reader_add_grab_test name)
  cmake_parse_arguments(T "" "TARGET;FILTER;SCREEN;TIMEOUT;WRAPPER" "" ${ARGN})
  if(NOT READER_XVFB_RUN)
    return()
  endif()
  if(NOT T_SCREEN)
    set(T_SCREEN 1280x800)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  math(EXPR T_TIMEOUT "${T_TIMEOUT} * ${READER_TEST_TIME_SCALE}")
  set(args "")
  if(T_FILTER)
    set(args "--gtest_filter=${T_FILTER}")
  endif()
  add_test(NAME ${name}
    COMMAND ${READER_XVFB} -s "-screen 0 ${T_SCREEN}x24" ${T_WRAPPER} $<TARGET_FILE:${T_TARGET}> ${args})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS grab ENVIRONMENT
    "QT_QPA_PLATFORM=xcb;QTWEBENGINE_DISABLE_SANDBOX=1;LC_NUMERIC=C;READER_GRAB_DIR=${CMAKE_BINARY_DIR}/grabs")
  reader_sanitizer_environment(${name})
endfunction()

# reader_plugin_paths(SOURCES <files> PLUGINS <NAME>=<target> ...)
# Defines READER_<NAME>_PLUGIN_NAME and READER_<NAME>_PLUGIN_DIR (the plugin's file name and the
# build folder it lies in) for the listed sources of the current folder only: the folder is a
# different absolute path in every checkout, so the other sources stay alike and a clone elsewhere
# finds them in the compiler cache.
function(reader_plugin_paths)
  cmake_parse_arguments(P "" "" "SOURCES;PLUGINS" ${ARGN})
  set(defs "")
  foreach(entry IN LISTS P_PLUGINS)
    string(REPLACE "=" ";" pair "${entry}")
    list(GET pair 0 macro)
    list(GET pair 1 plugin)
    list(APPEND defs "READER_${macro}_PLUGIN_NAME=\"$<TARGET_FILE_NAME:${plugin}>\""
      "READER_${macro}_PLUGIN_DIR=\"$<TARGET_FILE_DIR:${plugin}>\"")
  endforeach()
  set_property(SOURCE ${P_SOURCES} APPEND PROPERTY COMPILE_DEFINITIONS ${defs})
endfunction()

# The target "library_tests" builds every program of reader_add_test (not the app journeys, which
# need the app binary, nor the benchmarks): what the sanitized tree of scripts/test runs.
function(reader_add_library_tests_target)
  get_property(tests GLOBAL PROPERTY READER_LIBRARY_TESTS)
  add_custom_target(library_tests)
  if(tests)
    add_dependencies(library_tests ${tests})
  endif()
endfunction()

# reader_deps_path(<name> <var>): the folder scripts/setup recorded in "<name>.path" of its
# dependency folder ($READER_DEPS_DIR, else the cache's reader-deps), or empty.
function(reader_deps_path name var)
  if(DEFINED ENV{READER_DEPS_DIR})
    set(_deps "$ENV{READER_DEPS_DIR}")
  elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(_deps "$ENV{XDG_CACHE_HOME}/reader-deps")
  else()
    set(_deps "$ENV{HOME}/.cache/reader-deps")
  endif()
  set(_p "")
  if(EXISTS "${_deps}/${name}.path")
    file(STRINGS "${_deps}/${name}.path" _p LIMIT_COUNT 1)
  endif()
  set(${var} "${_p}" PARENT_SCOPE)
endfunction()
