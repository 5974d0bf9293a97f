# The notices of the libraries compiled into this build's programs (static
# libraries, and the header-only ones every build holds), each library's
# copyright and licence terms as Debian ships them: the binary package's
# copyright file, or the debian/copyright of the source package that a
# library was built from (SourcePackage.cmake records those). Libraries that
# a Linux program loads as shared libraries come with their own packages.
include_guard(GLOBAL)

# Writes the notices to OUT (only when they change, so nothing is rebuilt
# for nothing).
function(crg_third_party_notices out)
  set(entries "nlohmann-json|/usr/share/doc/nlohmann-json3-dev/copyright")
  if(EMSCRIPTEN)
    list(APPEND entries
         "Emscripten's runtime (musl, libc++, libc++abi)|/usr/share/doc/emscripten/copyright")
  else()
    list(APPEND entries "CLI11|/usr/share/doc/libcli11-dev/copyright")
  endif()
  if(WIN32)
    list(APPEND entries
         "zlib|/usr/share/doc/libz-mingw-w64-dev/copyright"
         "mingw-w64 runtime (winpthreads)|/usr/share/doc/mingw-w64-x86-64-dev/copyright"
         "GCC runtime (libgcc, libstdc++)|/usr/share/doc/gcc-mingw-w64-base/copyright")
  endif()
  get_property(built GLOBAL PROPERTY CRG_SOURCE_PACKAGE_NOTICES)
  list(REMOVE_DUPLICATES built)
  list(APPEND entries ${built})
  set(text "Libraries compiled into the Configuration Report Generator, each with its\n"
           "copyright and licence terms as Debian ships them.\n")
  string(JOIN "" text ${text})
  foreach(entry IN LISTS entries)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 name)
    list(GET parts 1 file)
    if(NOT EXISTS "${file}")
      message(FATAL_ERROR "The notice of ${name}, ${file}, is missing: its package is not "
                          "installed (scripts/install-deps)")
    endif()
    file(READ "${file}" body)
    string(APPEND text "\n==== ${name} ====\n\n${body}")
  endforeach()
  file(WRITE "${out}.new" "${text}")
  configure_file("${out}.new" "${out}" COPYONLY)
  file(REMOVE "${out}.new")
endfunction()
