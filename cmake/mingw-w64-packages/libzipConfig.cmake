# libzip for the Windows build, from Debian's source package (see
# SourcePackage.cmake): the static library with zlib (deflate) only.
include(${CMAKE_CURRENT_LIST_DIR}/SourcePackage.cmake)
crg_source_package(libzip
  -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF
  -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF
  -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF)
# The static library's users link zlib too; libzip's package file leaves
# finding it to them.
find_package(ZLIB REQUIRED)
include(${libzip_CRG_PREFIX}/lib/cmake/libzip/libzip-config.cmake)
crg_source_package_targets_global(libzip::zip)
set(libzip_FOUND TRUE)
