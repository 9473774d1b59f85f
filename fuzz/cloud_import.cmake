# fuzz/cloud_import.cmake: the PLY and XYZ/CSV reader fuzz target; include() it from the fuzz
# build, which compiles with clang and -fsanitize=fuzzer,address,undefined.
add_executable(fuzz_cloud_import
  ${PROJECT_SOURCE_DIR}/fuzz/fuzz_cloud_import.cpp
  ${PROJECT_SOURCE_DIR}/cloudio/byte_reader.cpp
  ${PROJECT_SOURCE_DIR}/cloudio/text_fields.cpp
  ${PROJECT_SOURCE_DIR}/cloudio/ply_reader.cpp
  ${PROJECT_SOURCE_DIR}/cloudio/text_reader.cpp
  ${PROJECT_SOURCE_DIR}/cloudio/cloud_import.cpp)
target_include_directories(fuzz_cloud_import PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(fuzz_cloud_import PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_cloud_import PRIVATE -fsanitize=fuzzer,address,undefined)
