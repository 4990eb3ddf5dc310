# bravik::cli11: CLI11 from Debian's libcli11-dev (header-only), for bravik-cli on both systems.
# A cross build gets a folder of its own that holds only the library's headers, as for
# nlohmann-json (see BravikJson.cmake): the host's /usr/include would shadow the Windows runtime.
include_guard(GLOBAL)

add_library(bravik_cli11 INTERFACE)
if(CMAKE_CROSSCOMPILING)
  find_path(BRAVIK_CLI11_INCLUDE CLI/CLI.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
            NO_DEFAULT_PATH REQUIRED)
  set(cli11_only ${CMAKE_BINARY_DIR}/cli11/include)
  file(MAKE_DIRECTORY ${cli11_only})
  file(CREATE_LINK ${BRAVIK_CLI11_INCLUDE}/CLI ${cli11_only}/CLI SYMBOLIC)
  target_include_directories(bravik_cli11 SYSTEM INTERFACE ${cli11_only})
else()
  find_package(CLI11 REQUIRED)
  target_link_libraries(bravik_cli11 INTERFACE CLI11::CLI11)
endif()
add_library(bravik::cli11 ALIAS bravik_cli11)
