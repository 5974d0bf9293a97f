# Cross build for 64-bit Windows with mingw-w64 (the posix-threads compilers),
# for running under wine or on Windows itself.
#
#   cmake --preset windows
#
# Programs are linked statically (libgcc, libstdc++, winpthread), so that they
# run without the compiler's DLLs beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CRG_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${CRG_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CRG_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${CRG_MINGW_TRIPLE}-windres)

# Libraries and headers come from the cross sysroot only; build tools from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${CRG_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Static programs link zlib's static library (libz-mingw-w64-dev), not the
# import library of its DLL.
set(ZLIB_USE_STATIC_LIBS ON)

# The sysroot holds no GoogleTest, CLI11, nlohmann-json, pugixml or libzip. The
# host's header-only packages, Debian's GoogleTest sources and Debian's source
# packages of pugixml and libzip (fetched by scripts/install-deps --windows)
# serve instead, through package files of our own (see the folder beside this
# file).
foreach(package GTest CLI11 nlohmann_json pugixml libzip)
  set(${package}_DIR ${CMAKE_CURRENT_LIST_DIR}/mingw-w64-packages CACHE PATH
      "Package file of ${package} for the Windows build")
endforeach()
