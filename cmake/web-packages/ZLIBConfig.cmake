# zlib for the web build, from Debian's source package (see
# ../mingw-w64-packages/SourcePackage.cmake): the static library.
include(${CMAKE_CURRENT_LIST_DIR}/../mingw-w64-packages/SourcePackage.cmake)
crg_source_package(zlib PROJECT ${CMAKE_CURRENT_LIST_DIR}/zlib)
# zlib_CRG_PREFIX is a global of the folder that found it first.
set(zlib_CRG_PREFIX ${zlib_CRG_PREFIX} CACHE INTERNAL "")
if(NOT TARGET ZLIB::ZLIB)
  add_library(ZLIB::ZLIB STATIC IMPORTED GLOBAL)
  set_target_properties(ZLIB::ZLIB PROPERTIES
    IMPORTED_LOCATION ${zlib_CRG_PREFIX}/lib/libz.a
    INTERFACE_INCLUDE_DIRECTORIES ${zlib_CRG_PREFIX}/include)
endif()
set(ZLIB_INCLUDE_DIRS ${zlib_CRG_PREFIX}/include)
set(ZLIB_LIBRARIES ZLIB::ZLIB)
set(ZLIB_FOUND TRUE)
