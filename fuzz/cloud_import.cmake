# fuzz/cloud_import.cmake: the point-cloud import fuzz targets (format detection with every reader,
# the LAS, PCD and PTS readers on their own, and the LAZ decoder), and the program that writes their
# seeds; include() it from the fuzz build, which compiles with clang and
# -fsanitize=fuzzer,address,undefined.
find_package(liblzf CONFIG REQUIRED)
find_package(Threads REQUIRED)
set(cloudio ${PROJECT_SOURCE_DIR}/cloudio)
# The LZF decompressor is compiled in from Debian's sources, so that it is fuzzed as well.
add_library(fuzz_cloudio STATIC
  ${cloudio}/byte_reader.cpp ${cloudio}/text_fields.cpp ${cloudio}/reader_support.cpp ${cloudio}/ply_reader.cpp
  ${cloudio}/las_header.cpp ${cloudio}/las_reader.cpp ${cloudio}/laz_arith.cpp
  ${cloudio}/laz_point10.cpp ${cloudio}/laz_items10.cpp
  ${cloudio}/laz_pointwise.cpp ${cloudio}/laz_point14.cpp ${cloudio}/laz_items14.cpp
  ${cloudio}/laz_layered.cpp ${cloudio}/laz_container.cpp ${cloudio}/laz_reader.cpp ${cloudio}/pcd_reader.cpp
  ${cloudio}/pts_reader.cpp ${cloudio}/text_reader.cpp ${cloudio}/cloud_import.cpp)
target_include_directories(fuzz_cloudio PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_options(fuzz_cloudio PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
target_link_libraries(fuzz_cloudio PRIVATE liblzf::embed Threads::Threads)
set_source_files_properties(/usr/src/liblzf/lzf_c.c /usr/src/liblzf/lzf_d.c PROPERTIES
  COMPILE_OPTIONS "-fsanitize=fuzzer-no-link,address,undefined;-Wno-expansion-to-defined")

foreach(name cloud_import las laz pcd pts)
  add_executable(fuzz_${name} ${PROJECT_SOURCE_DIR}/fuzz/fuzz_${name}.cpp)
  target_link_libraries(fuzz_${name} PRIVATE fuzz_cloudio)
  target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
endforeach()

# Seeds: small valid LAS, PCD and PTS files, written by the tests' own fixture code.
add_executable(make_fuzz_seeds ${PROJECT_SOURCE_DIR}/fuzz/make_fuzz_seeds.cpp
  ${PROJECT_SOURCE_DIR}/tests/scan_fixtures.cpp)
target_include_directories(make_fuzz_seeds PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(make_fuzz_seeds PRIVATE liblzf::liblzf)
