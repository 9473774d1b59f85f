# fuzz/cloud_import.cmake: the point-cloud import fuzz targets (format detection with every reader,
# the LAS, E57, PCD and PTS readers on their own, and the LAZ decoder), and the program that writes
# their seeds; include() it from the fuzz build, which compiles with clang and
# -fsanitize=fuzzer,address,undefined.
find_package(liblzf CONFIG REQUIRED)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(EXPAT REQUIRED IMPORTED_TARGET expat)
set(cloudio ${PROJECT_SOURCE_DIR}/cloudio)
# The LZF decompressor is compiled in from Debian's sources, so that it is fuzzed as well.
include(${cloudio}/sources.cmake)
list(TRANSFORM KORVAN_CLOUDIO_SOURCES PREPEND ${cloudio}/)
list(TRANSFORM KORVAN_CLOUDIO_POSIX_SOURCES PREPEND ${cloudio}/)
add_library(fuzz_cloudio STATIC ${KORVAN_CLOUDIO_SOURCES} ${KORVAN_CLOUDIO_POSIX_SOURCES})
target_include_directories(fuzz_cloudio PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_options(fuzz_cloudio PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
target_link_libraries(fuzz_cloudio PRIVATE liblzf::embed Threads::Threads PUBLIC PkgConfig::EXPAT)
set_source_files_properties(/usr/src/liblzf/lzf_c.c /usr/src/liblzf/lzf_d.c PROPERTIES
  COMPILE_OPTIONS "-fsanitize=fuzzer-no-link,address,undefined;-Wno-expansion-to-defined")

foreach(name cloud_import las laz e57 pcd pts)
  add_executable(fuzz_${name} ${PROJECT_SOURCE_DIR}/fuzz/fuzz_${name}.cpp)
  target_link_libraries(fuzz_${name} PRIVATE fuzz_cloudio)
  target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
endforeach()

# Seeds: small valid LAS, E57, PCD and PTS files, written by the tests' own fixture code, and the
# E57 files from other programs in the tests' data.
add_executable(make_fuzz_seeds ${PROJECT_SOURCE_DIR}/fuzz/make_fuzz_seeds.cpp
  ${PROJECT_SOURCE_DIR}/tests/scan_fixtures.cpp ${PROJECT_SOURCE_DIR}/tests/e57_fixtures.cpp)
target_include_directories(make_fuzz_seeds PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(make_fuzz_seeds PRIVATE
  KORVAN_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
target_link_libraries(make_fuzz_seeds PRIVATE liblzf::liblzf)
