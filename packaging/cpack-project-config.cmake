# Read by CPack before it makes each package (CPACK_PROJECT_CONFIG_FILE).
#
# Stripping a Windows program writes the current time into its header, so the
# installer and the zip would carry different bytes of the same program: both
# take the one time of this build instead (the reproducible-builds convention,
# which binutils honours).
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_CONFIGREPORT_SOURCE_DATE_EPOCH}")
endif()
