# nlohmann-json, header-only, from the build machine's Debian package
# (nlohmann-json3-dev, installed by tools/setup). Only its own folder goes
# on the cross compiler's include path, through a link in the build folder,
# never the build machine's /usr/include with its Linux headers.
find_path(nlohmann_json_root nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(nlohmann_json_include ${CMAKE_BINARY_DIR}/nlohmann-json)
file(MAKE_DIRECTORY ${nlohmann_json_include})
file(CREATE_LINK ${nlohmann_json_root}/nlohmann ${nlohmann_json_include}/nlohmann SYMBOLIC)
add_library(nlohmann_json_headers INTERFACE)
target_include_directories(nlohmann_json_headers SYSTEM INTERFACE ${nlohmann_json_include})
