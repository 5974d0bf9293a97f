# The web build: the core and the readers compiled to WebAssembly with Debian's
# emscripten package, for the page in web/.
#
#   cmake --preset web
#
# emcc runs its own JavaScript tools with the system's node, which finds
# Debian's node-acorn only on /usr/share/nodejs.
set(ENV{NODE_PATH} /usr/share/nodejs)
# Programs that configure checks run (sizes of types) run under node, whose
# fetch (Node.js 18 and later) the generated loader would take for a
# browser's, and fail.
find_program(CRG_NODE node REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CRG_NODE} --no-experimental-fetch)
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)

# The sysroot holds none of the libraries. zlib, pugixml and libzip are built
# once per machine from Debian's source packages (scripts/install-deps --web
# fetches them into /var/cache/configreport-build/web, outside the clone, so
# that a fresh clone reuses them; see mingw-w64-packages/SourcePackage.cmake),
# by package files of our own (ZLIB's in the folder beside this file, which the
# web preset prefers to CMake's module), as for the Windows build.
set(ZLIB_DIR ${CMAKE_CURRENT_LIST_DIR}/web-packages CACHE PATH "Package file of ZLIB for the web build")
foreach(package CLI11 nlohmann_json pugixml libzip)
  set(${package}_DIR ${CMAKE_CURRENT_LIST_DIR}/mingw-w64-packages CACHE PATH
      "Package file of ${package} for the web build")
endforeach()

# C++ exceptions carry every error of a run to its message; emscripten
# leaves them out unless asked. What its standard library lacks comes first.
get_filename_component(crg_compat ${CMAKE_CURRENT_LIST_DIR}/../web/compat/libcxx_compat.h ABSOLUTE)
set(CMAKE_CXX_FLAGS_INIT "-fexceptions -include ${crg_compat}")
set(CMAKE_EXE_LINKER_FLAGS_INIT -fexceptions)
