# A compiler cache (ccache) for every tree, where one is installed. Paths inside the checkout are
# hashed relative to the build folder, so a clone in another folder reuses the objects of an
# earlier build on the same machine. Precompiled headers carry no time stamp and are built by the
# compiler itself; cmake/ccache-launch gives each a digest free of the checkout's path, which
# ccache hashes in its place, so the sources that use one are cached across clones too.
# READER_CCACHE=OFF builds without it; READER_CCACHE_SIZE bounds it.
option(READER_CCACHE "Compile through ccache when it is installed" ON)
set(READER_CCACHE_SIZE "10G" CACHE STRING "Largest size of the compiler cache")
find_program(READER_CCACHE_PROGRAM ccache)
if(READER_CCACHE AND READER_CCACHE_PROGRAM)
  get_filename_component(_reader_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
  set(_reader_launcher /usr/bin/env "CCACHE_BASEDIR=${_reader_root}" "CCACHE_NOHASHDIR=1" "CCACHE_DEPEND=1"
    "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
    "CCACHE_PCH_EXTSUM=1" "CCACHE_MAXSIZE=${READER_CCACHE_SIZE}"
    "${_reader_root}/cmake/ccache-launch" ${READER_CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${_reader_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_reader_launcher})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:SHELL:-Xclang -fno-pch-timestamp>")
  endif()
endif()
