# libdeflate for the Windows and web builds, from Debian's source package (see
# SourcePackage.cmake), with a CMake file of ours (the folder beside this
# file): the package's own build is a Makefile. Gives libdeflate::libdeflate,
# the name the Linux build gives Debian's shared library.
include(${CMAKE_CURRENT_LIST_DIR}/SourcePackage.cmake)
crg_source_package(libdeflate PROJECT ${CMAKE_CURRENT_LIST_DIR}/libdeflate)
crg_source_package_library(libdeflate::libdeflate ${libdeflate_CRG_PREFIX} libdeflate.a)
set(libdeflate_FOUND TRUE)
