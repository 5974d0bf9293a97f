include(${CMAKE_CURRENT_LIST_DIR}/HostHeaders.cmake)
crg_host_header_package(RapidJSON::RapidJSON /usr/include/rapidjson)
set(RapidJSON_FOUND TRUE)
