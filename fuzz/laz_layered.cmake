# fuzz/laz_layered.cmake: the layered LAZ chunk decoder on one chunk at a time (the whole-file
# target spends most of its time in the container); include() it after cloud_import.cmake.
add_executable(fuzz_laz_layered ${PROJECT_SOURCE_DIR}/fuzz/fuzz_laz_layered.cpp)
target_link_libraries(fuzz_laz_layered PRIVATE fuzz_cloudio)
target_compile_options(fuzz_laz_layered PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_laz_layered PRIVATE -fsanitize=fuzzer,address,undefined)
