# crg_add_man_page(SOURCE)
# A manual page written in the repository (SOURCE, e.g. "configreport-cli.1.in",
# section from its name): the project version filled in, compressed as Debian
# wants it (gzip -9n: no name or time stamp, so that every build is the same),
# and installed under man/manN. Linux builds only.
function(crg_add_man_page source)
  get_filename_component(page ${source} NAME_WLE)
  string(REGEX MATCH "[0-9]$" section ${page})
  set(page_file ${CMAKE_CURRENT_BINARY_DIR}/${page})
  configure_file(${source} ${page_file} @ONLY)
  add_custom_command(OUTPUT ${page_file}.gz
    COMMAND gzip -9n -c ${page_file} > ${page_file}.gz
    DEPENDS ${page_file}
    COMMENT "Compressing the manual page ${page}"
    VERBATIM)
  add_custom_target(man_${page} ALL DEPENDS ${page_file}.gz)
  install(FILES ${page_file}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
