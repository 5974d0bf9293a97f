# Libraries that Debian ships for Linux only, built for the Windows build and
# the web build from Debian's own source packages. They are kept once per
# machine, outside every clone, in a system cache folder of each build
# (/var/cache/configreport-build/windows and .../web, or the environment's
# CRG_WINDOWS_DEPS_DIR and CRG_WEB_DEPS_DIR): scripts/install-deps --windows
# (--web) unpacks them into its src/; each is built here once, with this
# build's toolchain, into install/<name>-<key>, where the key stands for the
# source package, the toolchain file's content and the options, and reused by
# every later build of any clone on the machine. A change of any of those
# builds it anew beside the others.
include_guard(GLOBAL)

if(EMSCRIPTEN)
  set(crg_deps web)
  set(CRG_SOURCE_PACKAGES_FOR "the web build" CACHE INTERNAL "")
else()
  set(crg_deps windows)
  set(CRG_SOURCE_PACKAGES_FOR Windows CACHE INTERNAL "")
endif()
string(TOUPPER ${crg_deps} crg_deps_upper)
if(DEFINED ENV{CRG_${crg_deps_upper}_DEPS_DIR})
  set(crg_deps_default $ENV{CRG_${crg_deps_upper}_DEPS_DIR})
else()
  set(crg_deps_default /var/cache/configreport-build/${crg_deps})
endif()
set(CRG_${crg_deps_upper}_DEPS_DIR ${crg_deps_default} CACHE PATH
    "Source packages (src/) and built libraries (install/) for ${CRG_SOURCE_PACKAGES_FOR}")
set(CRG_SOURCE_PACKAGES_DIR ${CRG_${crg_deps_upper}_DEPS_DIR} CACHE INTERNAL "")
set(CRG_SOURCE_PACKAGES_OPTION --${crg_deps} CACHE INTERNAL "")
unset(crg_deps)
unset(crg_deps_upper)
unset(crg_deps_default)

# The folder of the newest unpacked source package NAME-<version>, into OUT
# (found by the debian/ folder that every unpacked source package has).
function(crg_source_package_dir name out)
  file(GLOB candidates LIST_DIRECTORIES true ${CRG_SOURCE_PACKAGES_DIR}/src/${name}-*/debian)
  if(NOT candidates)
    message(FATAL_ERROR "${name} for ${CRG_SOURCE_PACKAGES_FOR}: no source package in "
            "${CRG_SOURCE_PACKAGES_DIR}/src (run scripts/install-deps ${CRG_SOURCE_PACKAGES_OPTION})")
  endif()
  list(SORT candidates COMPARE NATURAL)
  list(POP_BACK candidates source)
  get_filename_component(source ${source} DIRECTORY)
  set(${out} ${source} PARENT_SCOPE)
endfunction()

# For a package version file: the version of NAME is that of its source
# package; a request is met by the same major version, not older.
macro(crg_source_package_version name)
  crg_source_package_dir(${name} crg_source)
  get_filename_component(crg_source ${crg_source} NAME)
  string(REGEX REPLACE "^${name}-" "" PACKAGE_VERSION ${crg_source})
  string(REGEX MATCH "^[0-9]+" crg_major ${PACKAGE_VERSION})
  set(PACKAGE_VERSION_COMPATIBLE FALSE)
  set(PACKAGE_VERSION_EXACT FALSE)
  if(NOT PACKAGE_FIND_VERSION)
    set(PACKAGE_VERSION_COMPATIBLE TRUE)
  elseif(NOT PACKAGE_VERSION VERSION_LESS PACKAGE_FIND_VERSION
         AND crg_major STREQUAL PACKAGE_FIND_VERSION_MAJOR)
    set(PACKAGE_VERSION_COMPATIBLE TRUE)
    if(PACKAGE_VERSION VERSION_EQUAL PACKAGE_FIND_VERSION)
      set(PACKAGE_VERSION_EXACT TRUE)
    endif()
  endif()
endmacro()

# crg_source_package(NAME [PROJECT DIR] [CMAKE_ARGS...]): builds and installs
# the newest unpacked source package of NAME as a static library, where not
# done yet; its prefix is then ${NAME}_CRG_PREFIX. With PROJECT, the CMake
# project in DIR builds it, given the package's folder as CRG_SOURCE (for a
# package whose own build files do not serve); its file is part of the key.
function(crg_source_package name)
  cmake_parse_arguments(ARG "" "PROJECT" "" ${ARGN})
  crg_source_package_dir(${name} source)
  # The library is compiled into the programs: its notice goes with them
  # (ThirdPartyNotices.cmake).
  set_property(GLOBAL APPEND PROPERTY CRG_SOURCE_PACKAGE_NOTICES "${name}|${source}/debian/copyright")
  set(project ${source})
  set(project_hash "")
  if(ARG_PROJECT)
    set(project ${ARG_PROJECT})
    file(SHA256 ${ARG_PROJECT}/CMakeLists.txt project_hash)
    list(APPEND ARG_UNPARSED_ARGUMENTS -DCRG_SOURCE=${source})
  endif()

  # The key: the source package, the toolchain file's content (clones keep it
  # at paths of their own) and the options.
  file(SHA256 ${CMAKE_TOOLCHAIN_FILE} toolchain_hash)
  set(options -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF
      ${ARG_UNPARSED_ARGUMENTS})
  string(JOIN "\n" wanted ${source} ${toolchain_hash} ${project_hash} ${options})
  string(SHA256 key "${wanted}")
  string(SUBSTRING ${key} 0 16 key)
  set(prefix ${CRG_SOURCE_PACKAGES_DIR}/install/${name}-${key})
  set(build ${CRG_SOURCE_PACKAGES_DIR}/build/${name}-${key})
  set(log ${build}.log)
  set(args -G Ninja -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCMAKE_INSTALL_PREFIX=${prefix}
      ${options})
  set(stamp ${prefix}/${name}.stamp)
  set(${name}_CRG_PREFIX ${prefix} PARENT_SCOPE)
  # Builds configured at once (the windows and release presets, other clones)
  # share the prefix.
  file(LOCK ${CRG_SOURCE_PACKAGES_DIR}/${name}.lock GUARD FUNCTION TIMEOUT 600)
  if(EXISTS ${stamp})
    file(READ ${stamp} built)
  endif()
  if(NOT built STREQUAL wanted)
    message(STATUS "Building ${name} for ${CRG_SOURCE_PACKAGES_FOR} from ${source} (log: ${log})")
    file(REMOVE_RECURSE ${build} ${stamp})
    file(MAKE_DIRECTORY ${build})
    foreach(step "-S;${project};-B;${build};${args}" "--build;${build}" "--install;${build}")
      execute_process(COMMAND ${CMAKE_COMMAND} ${step} OUTPUT_FILE ${log} ERROR_FILE ${log}.err
                      RESULT_VARIABLE failed)
      if(failed)
        file(READ ${log} out)
        file(READ ${log}.err err)
        message(FATAL_ERROR "Building ${name} for ${CRG_SOURCE_PACKAGES_FOR} failed (cmake ${step}):\n${out}\n${err}")
      endif()
    endforeach()
    file(WRITE ${stamp} "${wanted}")
  endif()
endfunction()

# The static library lib/FILE that crg_source_package installed in PREFIX, as
# the imported TARGET (global, its headers in PREFIX/include), for a package
# whose build leaves no package file; where the target is not made yet.
function(crg_source_package_library target prefix file)
  if(NOT TARGET ${target})
    add_library(${target} STATIC IMPORTED GLOBAL)
    set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${prefix}/lib/${file}
                                               INTERFACE_INCLUDE_DIRECTORIES ${prefix}/include)
  endif()
endfunction()

# Makes the package's imported targets visible to the whole build, as the
# project's own targets are: find_package in one folder serves all of them.
function(crg_source_package_targets_global)
  foreach(target ${ARGN})
    if(TARGET ${target})
      get_target_property(global ${target} IMPORTED_GLOBAL)
      if(NOT global)
        set_target_properties(${target} PROPERTIES IMPORTED_GLOBAL TRUE)
      endif()
    endif()
  endforeach()
endfunction()
