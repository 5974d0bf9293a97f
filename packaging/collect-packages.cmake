# Run by CPack after it has made a package (CPACK_POST_BUILD_SCRIPTS): copies
# the package into the one folder that collects the packages of a release
# (CPACK_CONFIGREPORT_FOLDER), and lists what that folder holds.
file(MAKE_DIRECTORY "${CPACK_CONFIGREPORT_FOLDER}")
file(COPY ${CPACK_PACKAGE_FILES} DESTINATION "${CPACK_CONFIGREPORT_FOLDER}")
file(GLOB packages LIST_DIRECTORIES false "${CPACK_CONFIGREPORT_FOLDER}/*")
list(SORT packages)
message(STATUS "Packages in ${CPACK_CONFIGREPORT_FOLDER}:")
foreach(package IN LISTS packages)
  file(SIZE "${package}" size)
  get_filename_component(name "${package}" NAME)
  message(STATUS "  ${name} (${size} bytes)")
endforeach()
