# cmake/json.cmake: nlohmann/json, header-only (Debian's nlohmann-json3-dev), for every build
# (native, Windows, WebAssembly, fuzz): KORVAN_JSON_INCLUDE_DIR is a folder of this build's own
# that holds a link to the library's headers and nothing else, so that no cross build sees the
# rest of the build machine's headers.
set(KORVAN_JSON_HEADERS /usr/include/nlohmann CACHE PATH "Folder that holds nlohmann/json's json.hpp")
if(NOT EXISTS "${KORVAN_JSON_HEADERS}/json.hpp")
  message(FATAL_ERROR "json.hpp not found in ${KORVAN_JSON_HEADERS} (install nlohmann-json3-dev)")
endif()
set(KORVAN_JSON_INCLUDE_DIR "${CMAKE_BINARY_DIR}/json-include")
file(MAKE_DIRECTORY "${KORVAN_JSON_INCLUDE_DIR}")
file(CREATE_LINK "${KORVAN_JSON_HEADERS}" "${KORVAN_JSON_INCLUDE_DIR}/nlohmann" SYMBOLIC)
