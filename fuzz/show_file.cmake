# fuzz/show_file.cmake: the show file's reader, and the show it reads played at a few moments.
include(${PROJECT_SOURCE_DIR}/cmake/json.cmake)
add_executable(fuzz_show_file
  ${PROJECT_SOURCE_DIR}/fuzz/fuzz_show_file.cpp
  ${PROJECT_SOURCE_DIR}/show/timeline.cpp
  ${PROJECT_SOURCE_DIR}/show/scene_paths.cpp
  ${PROJECT_SOURCE_DIR}/show/plan/show_plan.cpp
  ${PROJECT_SOURCE_DIR}/show/plan/scene_levels.cpp
  ${PROJECT_SOURCE_DIR}/show/plan/show_json.cpp
  ${PROJECT_SOURCE_DIR}/show/plan/show_reading.cpp
  ${PROJECT_SOURCE_DIR}/assets/music_length.cpp)
target_include_directories(fuzz_show_file PRIVATE ${PROJECT_SOURCE_DIR})
target_include_directories(fuzz_show_file SYSTEM PRIVATE "${KORVAN_JSON_INCLUDE_DIR}")
target_compile_options(fuzz_show_file PRIVATE ${FUZZ_FLAGS} -Wall -Wextra -Werror)
target_link_options(fuzz_show_file PRIVATE ${FUZZ_FLAGS})
