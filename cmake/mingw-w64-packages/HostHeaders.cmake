# Header-only packages of the host for the Windows build. Their headers are
# linked into a folder of their own in the build tree: putting /usr/include
# itself on the cross compiler's path would let glibc's headers shadow mingw's.
function(crg_host_header_package target header_dir)
  if(TARGET ${target})
    return()
  endif()
  set(folder ${CMAKE_BINARY_DIR}/_deps/host-headers)
  get_filename_component(name ${header_dir} NAME)
  if(NOT EXISTS ${folder}/${name})
    file(MAKE_DIRECTORY ${folder})
    file(CREATE_LINK ${header_dir} ${folder}/${name} SYMBOLIC)
  endif()
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${folder})
endfunction()
