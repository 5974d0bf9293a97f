# zlib for the web build, from Debian's source package (see
# ../mingw-w64-packages/SourcePackage.cmake): the static library.
include(${CMAKE_CURRENT_LIST_DIR}/../mingw-w64-packages/SourcePackage.cmake)
crg_source_package(zlib PROJECT ${CMAKE_CURRENT_LIST_DIR}/zlib)
# zlib_CRG_PREFIX is a global of the folder that found it first.
set(zlib_CRG_PREFIX ${zlib_CRG_PREFIX} CACHE INTERNAL "")
crg_source_package_library(ZLIB::ZLIB ${zlib_CRG_PREFIX} libz.a)
set(ZLIB_INCLUDE_DIRS ${zlib_CRG_PREFIX}/include)
set(ZLIB_LIBRARIES ZLIB::ZLIB)
set(ZLIB_FOUND TRUE)
