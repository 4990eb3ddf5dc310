# bravik::json: nlohmann-json from Debian's nlohmann-json3-dev (header-only).
# A cross build cannot put the host's /usr/include on its path (glibc's headers would shadow the
# Windows runtime's), so it gets a folder of its own that holds only the library's headers.
include_guard(GLOBAL)

add_library(bravik_json INTERFACE)
if(CMAKE_CROSSCOMPILING)
  find_path(BRAVIK_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
            NO_DEFAULT_PATH REQUIRED)
  set(json_only ${CMAKE_BINARY_DIR}/nlohmann-json/include)
  file(MAKE_DIRECTORY ${json_only})
  file(CREATE_LINK ${BRAVIK_JSON_INCLUDE}/nlohmann ${json_only}/nlohmann SYMBOLIC)
  target_include_directories(bravik_json SYSTEM INTERFACE ${json_only})
else()
  find_package(nlohmann_json 3 REQUIRED)
  target_link_libraries(bravik_json INTERFACE nlohmann_json::nlohmann_json)
endif()
add_library(bravik::json ALIAS bravik_json)
