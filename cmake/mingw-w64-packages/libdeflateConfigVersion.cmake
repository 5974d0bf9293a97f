include(${CMAKE_CURRENT_LIST_DIR}/SourcePackage.cmake)
crg_source_package_version(libdeflate)
