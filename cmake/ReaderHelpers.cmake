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

# Test sources are compiled at -O1 in optimised builds: they are most of the compile time
# (large tables of cases, many instantiations), and their speed does not matter; the code they
# test keeps the build's own level.
function(reader_test_optimisation name)
  if(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release)$")
    target_compile_options(${name} PRIVATE -O1)
  endif()
endfunction()

# reader_add_test(<name> SOURCES ... LIBS ... [TIMEOUT s] [LABELS ...])
# One GoogleTest executable, run by CTest headless with the shared test main.
function(reader_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE reader_test_support ${T_LIBS})
  reader_test_optimisation(${name})
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1;LC_NUMERIC=C;READER_SITE_HOST=127.0.0.1:9"
    LABELS "${T_LABELS}")
endfunction()

# A test that drives the real app binary (testsupport::AppDriver) on a virtual X display.
find_program(READER_XVFB_RUN xvfb-run)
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
  add_test(NAME ${name} COMMAND ${READER_XVFB_RUN} -a -s "-screen 0 2560x1600x24" $<TARGET_FILE:${name}>)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;QTWEBENGINE_DISABLE_SANDBOX=1;LC_NUMERIC=C;READER_SITE_HOST=127.0.0.1:9"
    LABELS "app;${T_LABELS}")
endfunction()