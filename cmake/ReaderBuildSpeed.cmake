# Precompiled headers for every target of ours with several C++ sources. Reading headers is about
# half of a source's compile time, most of it the record and table declarations (a source of the
# database managers: 27 s, 15 s with them precompiled). Each target builds its own header
# (targets differ in defines and options, which a shared one would have to match); the headers a
# target gets depend on what it links, directly or through other targets.
option(READER_PCH "Precompile the common headers of targets with several sources" ON)
set(READER_PCH_MIN_SOURCES 3)

set(READER_PCH_CORE <QObject> <QString> <QStringList> <QList> <QHash> <QVariant> <QDebug> <QPointer>
  <memory> <optional> <vector> <functional> <algorithm> <chrono> <map>)
# <library>=<header>: the header joins the precompiled ones of every target that links the library.
# After a change to these lists delete an existing tree's cmake_pch.hxx.pch files: ninja does not
# always see the new header list and clang then refuses the old precompiled header.
set(READER_PCH_BY_LINK
  "QCoro6::Core=<QCoroTask>" "Qt6::Qml=<QQmlEngine>" "GTest::gtest=<gtest/gtest.h>"
  "reader_table=${PROJECT_SOURCE_DIR}/src/business/table/Tables.h"
  "reader_model=${PROJECT_SOURCE_DIR}/src/business/model/Records.h"
  "reader_db=${PROJECT_SOURCE_DIR}/src/business/db/ReaderDatabase.h")

# Everything a target links, transitively (names only; generator expressions other than
# $<LINK_ONLY:x> are skipped).
function(_reader_link_closure target out)
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue item)
    if(item IN_LIST seen)
      continue()
    endif()
    # Imported targets of a sub-folder (GTest::gtest) are not visible here: kept by name.
    list(APPEND seen ${item})
    if(NOT TARGET ${item})
      continue()
    endif()
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
      list(APPEND queue ${aliased})
    endif()
    get_target_property(type ${item} TYPE)
    set(props INTERFACE_LINK_LIBRARIES)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(imported ${item} IMPORTED)
      if(NOT imported)
        list(APPEND props LINK_LIBRARIES)
      endif()
    endif()
    foreach(prop IN LISTS props)
      get_target_property(value ${item} ${prop})
      foreach(link IN LISTS value)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
        if(link AND NOT link MATCHES "[$<>]")
          list(APPEND queue ${link})
        endif()
      endforeach()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(reader_precompile_headers)
  if(NOT READER_PCH)
    return()
  endif()
  _reader_collect_targets(${CMAKE_SOURCE_DIR} all)
  foreach(target IN LISTS all)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${dir})
    if(NOT rel MATCHES "^(src|packages|tests|bench)(/|$)")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources count)
    if(count LESS READER_PCH_MIN_SOURCES)
      continue()
    endif()
    _reader_link_closure(${target} closure)
    if(NOT "Qt6::Core" IN_LIST closure)
      continue()
    endif()
    set(headers ${READER_PCH_CORE})
    foreach(entry IN LISTS READER_PCH_BY_LINK)
      string(REPLACE "=" ";" pair "${entry}")
      list(GET pair 0 library)
      list(GET pair 1 header)
      if(library IN_LIST closure)
        list(APPEND headers ${header})
      endif()
    endforeach()
    list(TRANSFORM headers REPLACE "^(.+)$" "$<$<COMPILE_LANGUAGE:CXX>:\\1>")
    target_precompile_headers(${target} PRIVATE ${headers})
  endforeach()
endfunction()

# READER_CPU_LOG=<file>: every compile and link step appends its CPU time to the file
# (tools/build-cost/cpu-launcher; tools/build-cost/cpu-sum adds it up). For measuring the build:
# configure a fresh tree with it and READER_CCACHE=OFF.
set(READER_CPU_LOG "" CACHE FILEPATH "File that records the CPU time of every build step")
if(READER_CPU_LOG)
  set(_reader_cpu_launcher
    "${CMAKE_COMMAND} -E env READER_CPU_LOG=${READER_CPU_LOG} ${PROJECT_SOURCE_DIR}/tools/build-cost/cpu-launcher")
  set_property(GLOBAL PROPERTY RULE_LAUNCH_COMPILE "${_reader_cpu_launcher}")
  set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK "${_reader_cpu_launcher}")
endif()
