# libzip for the Windows and web builds, from Debian's source package (see
# SourcePackage.cmake): the static library with zlib (deflate) only.
include(${CMAKE_CURRENT_LIST_DIR}/SourcePackage.cmake)
# The static library's users link zlib too; libzip's package file leaves
# finding it to them. Found first: the web build builds it from its source
# package too, and libzip's build finds it in that prefix.
find_package(ZLIB REQUIRED)
set(crg_zlib_root "")
if(zlib_CRG_PREFIX)
  set(crg_zlib_root -DCMAKE_FIND_ROOT_PATH=${zlib_CRG_PREFIX})
endif()
crg_source_package(libzip
  -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF
  -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF
  -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF ${crg_zlib_root})
unset(crg_zlib_root)
include(${libzip_CRG_PREFIX}/lib/cmake/libzip/libzip-config.cmake)
crg_source_package_targets_global(libzip::zip)
set(libzip_FOUND TRUE)
