# fuzz/e57_xml.cmake: the E57 reader on XML expanded from a short input into deep nesting or many
# elements, in a file written by the tests' E57 writer (built here without the fuzzer's coverage,
# so that only the reader guides it); include() it after cloud_import.cmake.
add_library(fuzz_e57_fixtures STATIC ${PROJECT_SOURCE_DIR}/tests/e57_fixtures.cpp)
target_compile_options(fuzz_e57_fixtures PRIVATE -fsanitize=address,undefined)
add_executable(fuzz_e57_xml ${PROJECT_SOURCE_DIR}/fuzz/fuzz_e57_xml.cpp)
target_link_libraries(fuzz_e57_xml PRIVATE fuzz_cloudio fuzz_e57_fixtures)
target_compile_options(fuzz_e57_xml PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_e57_xml PRIVATE -fsanitize=fuzzer,address,undefined)
