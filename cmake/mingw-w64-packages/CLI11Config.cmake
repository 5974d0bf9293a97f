include(${CMAKE_CURRENT_LIST_DIR}/HostHeaders.cmake)
crg_host_header_package(CLI11::CLI11 /usr/include/CLI)
set(CLI11_FOUND TRUE)
