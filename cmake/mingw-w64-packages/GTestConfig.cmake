# GoogleTest for the Windows build: built from Debian's sources
# (/usr/src/googletest) with the cross compiler, as part of this build.
if(NOT TARGET gtest)
  set(CRG_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  # SYSTEM: our warnings stay on our code, not on GoogleTest's headers.
  add_subdirectory(${CRG_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/_deps/googletest
                   EXCLUDE_FROM_ALL SYSTEM)
endif()
set(GTest_FOUND TRUE)
