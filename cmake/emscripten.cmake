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
# leaves them out unless asked. They are WebAssembly's own exceptions (the
# package's libraries named -except), which browsers have run since 2021-22
# (Chromium 95, Firefox 100, Safari 15.2): emscripten's other way, exceptions
# made in JavaScript, sends every call that may throw through a JavaScript
# function, which made the run nearly twice as slow. What its standard library
# lacks comes first.
get_filename_component(crg_compat ${CMAKE_CURRENT_LIST_DIR}/../web/compat/libcxx_compat.h ABSOLUTE)
set(CMAKE_CXX_FLAGS_INIT "-fwasm-exceptions -include ${crg_compat}")
set(CMAKE_EXE_LINKER_FLAGS_INIT -fwasm-exceptions)
# A build folder first configured with JavaScript's exceptions keeps them in
# its cache, and the two ways do not mix: it takes WebAssembly's.
foreach(crg_flags CMAKE_CXX_FLAGS CMAKE_EXE_LINKER_FLAGS)
  if(DEFINED CACHE{${crg_flags}} AND "$CACHE{${crg_flags}}" MATCHES "(^| )-fexceptions( |$)")
    string(REGEX REPLACE "(^| )-fexceptions( |$)" "\\1-fwasm-exceptions\\2" crg_value "$CACHE{${crg_flags}}")
    set_property(CACHE ${crg_flags} PROPERTY VALUE "${crg_value}")
  endif()
endforeach()
