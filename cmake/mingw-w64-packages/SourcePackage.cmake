# Libraries that Debian ships for Linux only, built for the Windows build from
# Debian's own source packages: scripts/install-deps --windows unpacks them into
# build/windows-deps/src; each is built here once, with this build's toolchain,
# into build/windows-deps/install, and reused by later builds (also after the
# Windows build folder is removed). A change of the toolchain file, the source
# package or the options builds it anew.
include_guard(GLOBAL)

get_filename_component(crg_windows_deps_default ${CMAKE_CURRENT_LIST_DIR}/../../build/windows-deps ABSOLUTE)
set(CRG_WINDOWS_DEPS_DIR ${crg_windows_deps_default} CACHE PATH
    "Source packages (src/) and built libraries (install/) for the Windows build")
unset(crg_windows_deps_default)

# crg_source_package(NAME [CMAKE_ARGS...]): builds and installs the unpacked
# source package NAME-<version> (the newest one unpacked) as a static library,
# where not done yet.
function(crg_source_package name)
  file(GLOB candidates LIST_DIRECTORIES true ${CRG_WINDOWS_DEPS_DIR}/src/${name}-*/CMakeLists.txt)
  if(NOT candidates)
    message(FATAL_ERROR "${name} for the Windows build: no source package in "
            "${CRG_WINDOWS_DEPS_DIR}/src (run scripts/install-deps --windows)")
  endif()
  list(SORT candidates COMPARE NATURAL)
  list(POP_BACK candidates source)
  get_filename_component(source ${source} DIRECTORY)

  set(prefix ${CRG_WINDOWS_DEPS_DIR}/install)
  set(build ${CRG_WINDOWS_DEPS_DIR}/build/${name})
  set(log ${CRG_WINDOWS_DEPS_DIR}/build/${name}.log)
  file(SHA256 ${CMAKE_TOOLCHAIN_FILE} toolchain_hash)
  set(args -G Ninja -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCMAKE_BUILD_TYPE=Release
      -DCMAKE_INSTALL_PREFIX=${prefix} -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF ${ARGN})
  string(JOIN "\n" wanted ${source} ${toolchain_hash} ${args})
  set(stamp ${prefix}/${name}.stamp)
  if(EXISTS ${stamp})
    file(READ ${stamp} built)
  endif()
  if(NOT built STREQUAL wanted)
    message(STATUS "Building ${name} for Windows from ${source} (log: ${log})")
    file(REMOVE_RECURSE ${build} ${stamp})
    file(MAKE_DIRECTORY ${build})
    foreach(step "-S;${source};-B;${build};${args}" "--build;${build}" "--install;${build}")
      execute_process(COMMAND ${CMAKE_COMMAND} ${step} OUTPUT_FILE ${log} ERROR_FILE ${log}.err
                      RESULT_VARIABLE failed)
      if(failed)
        file(READ ${log} out)
        file(READ ${log}.err err)
        message(FATAL_ERROR "Building ${name} for Windows failed (cmake ${step}):\n${out}\n${err}")
      endif()
    endforeach()
    file(WRITE ${stamp} ${wanted})
  endif()
endfunction()
