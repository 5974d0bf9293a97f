# pugixml for the Windows and web builds, from Debian's source package (see SourcePackage.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/SourcePackage.cmake)
crg_source_package(pugixml -DPUGIXML_BUILD_TESTS=OFF)
include(${pugixml_CRG_PREFIX}/lib/cmake/pugixml/pugixml-config.cmake)
crg_source_package_targets_global(pugixml::pugixml pugixml::static pugixml)
set(pugixml_FOUND TRUE)
