include(${CMAKE_CURRENT_LIST_DIR}/HostHeaders.cmake)
crg_host_header_package(nlohmann_json::nlohmann_json /usr/include/nlohmann)
set(nlohmann_json_FOUND TRUE)
