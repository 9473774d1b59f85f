# cmake/web.cmake: the show as WebAssembly for a browser page (included under emcmake): one
# module on the worker pool's threads, for pages that are cross-origin isolated, and one on a
# single thread for those that are not. web/ holds the page; scripts/build-web.sh puts it together.

# The most threads a frame is spread over: the frame thread and the workers it shares a frame
# with. The threaded module makes that many ready as it starts (never more than the browser's
# cores): the frame thread and one fewer workers.
set(KORVAN_WEB_THREADS 8)

set(KORVAN_STB_INCLUDE_DIR /usr/include/stb CACHE PATH "Folder that holds stb_image.h")
if(NOT EXISTS "${KORVAN_STB_INCLUDE_DIR}/stb_image.h")
  message(FATAL_ERROR "stb_image.h not found in ${KORVAN_STB_INCLUDE_DIR} (install libstb-dev)")
endif()

# WebAssembly has no fused multiply-add: the raster sources draw the unfused picture here.
add_compile_options(-msimd128)

set(korvan_web_sources
  ${KORVAN_CLOUD_FILE_SOURCES}
  ${KORVAN_SCENE_SOURCES}
  ${KORVAN_RASTER_SOURCES}
  diag/debug_sink_web.cpp
  system/threads/worker_pool.cpp
  system/threads/core_count_web.cpp
  web/module/web_show.cpp
  web/module/platform_web.cpp
  assets/stb_image_impl.c)
set(korvan_web_link_options
  -sMODULARIZE=1 -sEXPORT_NAME=createKorvan -sENVIRONMENT=web,worker
  -sEXPORTED_FUNCTIONS=_korvan_load,_korvan_frame,_korvan_still,_korvan_read_show,_korvan_show_problem,_korvan_show_clouds,_korvan_camera_at,_korvan_show_length,_korvan_record_frame,_malloc,_free
  -sEXPORTED_RUNTIME_METHODS=FS,UTF8ToString,HEAPF64,HEAPU8 -sFORCE_FILESYSTEM=1
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sMAXIMUM_MEMORY=2GB)

function(korvan_web_module name threads)
  add_executable(${name} ${korvan_web_sources} ${ARGN})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_include_directories(${name} SYSTEM PRIVATE "${KORVAN_STB_INCLUDE_DIR}"
    "${KORVAN_JSON_INCLUDE_DIR}")
  target_compile_definitions(${name} PRIVATE KORVAN_WEB_THREADS=${threads})
  target_link_options(${name} PRIVATE ${korvan_web_link_options})
endfunction()

korvan_web_module(korvan-threads ${KORVAN_WEB_THREADS} system/threads/worker_pool_std.cpp
                  web/module/page_frames_threads.cpp)
target_compile_options(korvan-threads PRIVATE -pthread)
target_link_options(korvan-threads PRIVATE -pthread
  "-sPTHREAD_POOL_SIZE=Math.min(navigator.hardwareConcurrency,${KORVAN_WEB_THREADS})")

korvan_web_module(korvan-single 1 system/threads/worker_threads_none.cpp
                  web/module/page_frames_single.cpp)

# The default clouds made in the page (by web/cloud_maker_worker.js, off the page's thread) with
# korvan-assets' own generator, for a site that serves no cloud files of its own: a small module
# on one thread, with no file system.
include(content/cloud_sources.cmake)
list(TRANSFORM KORVAN_CONTENT_CLOUD_SOURCES PREPEND content/)
set_source_files_properties(${KORVAN_CONTENT_CLOUD_SOURCES} PROPERTIES
  COMPILE_OPTIONS "${KORVAN_CONTENT_CLOUD_OPTIONS}")
add_executable(korvan-content ${KORVAN_CONTENT_CLOUD_SOURCES} assets/cloud_encoding.cpp
               web/module/cloud_maker.cpp)
target_include_directories(korvan-content PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_options(korvan-content PRIVATE -sMODULARIZE=1 -sEXPORT_NAME=createKorvanContent
  -sENVIRONMENT=worker -sEXPORTED_FUNCTIONS=_korvan_make_cloud,_malloc,_free
  -sEXPORTED_RUNTIME_METHODS=HEAPU8,HEAPU32 -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=2GB)

# The making page's converter: korvan-cloud itself (its convert, --place and plan), run by the
# page's worker through its main, reading the dropped files from the worker's file system of
# Files (WORKERFS: a read is a slice of the File, never the whole file in memory). expat and
# liblzf come built for WebAssembly by scripts/web-libs.sh into KORVAN_WEB_LIBS, one set a module
# (the threaded one's with atomics). One module on the LAZ read-ahead threads, for pages that are
# cross-origin isolated, and one on a single thread; the show page's modules carry none of it.
set(KORVAN_WEB_LIBS "" CACHE PATH "Folder with expat and liblzf for WebAssembly (scripts/web-libs.sh)")
set(KORVAN_MAKE_THREADS 8)
include(cloudio/sources.cmake)
list(TRANSFORM KORVAN_CLOUDIO_SOURCES PREPEND cloudio/)
list(TRANSFORM KORVAN_CLOUDTOOLS_SOURCES PREPEND cloudio/)
list(TRANSFORM KORVAN_CLOUDPLACE_SOURCES PREPEND cloudio/)
set(korvan_make_sources
  ${KORVAN_CLOUD_FILE_SOURCES}
  ${KORVAN_SHOW_PATHS_SOURCES}
  ${KORVAN_CLOUDIO_SOURCES}
  ${KORVAN_CLOUDTOOLS_SOURCES}
  ${KORVAN_CLOUDPLACE_SOURCES}
  assets/cloud_writer.cpp
  assets/cloud_encoding.cpp
  diag/debug_sink_web.cpp
  system/file_system.cpp
  system/file_system_posix.cpp
  system/big_memory_posix.cpp
  system/tool_arguments_posix.cpp
  system/threads/core_count_web.cpp
  system/threads/tool_threads_web.cpp
  tools/korvan_cloud.cpp
  tools/cloud_args.cpp
  tools/tool_version.cpp)
# A scan too large for the browser is refused by the allocation that fails (the worker says so);
# 2 GB is what every browser gives a module.
set(korvan_make_link_options
  -sMODULARIZE=1 -sEXPORT_NAME=createKorvanMake -sENVIRONMENT=worker -sINVOKE_RUN=0
  -sEXPORTED_RUNTIME_METHODS=FS,WORKERFS,callMain -lworkerfs.js -sFORCE_FILESYSTEM=1
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sMAXIMUM_MEMORY=2GB -sTOTAL_STACK=8MB)

function(korvan_make_module name variant)
  add_executable(${name} ${korvan_make_sources})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_include_directories(${name} SYSTEM PRIVATE "${KORVAN_STB_INCLUDE_DIR}"
    "${KORVAN_JSON_INCLUDE_DIR}" "${KORVAN_WEB_LIBS}/${variant}/include" "${KORVAN_WEB_LIBS}/${variant}/include/liblzf")
  target_compile_definitions(${name} PRIVATE KORVAN_VERSION="${PROJECT_VERSION}"
    XML_STATIC)
  target_link_libraries(${name} PRIVATE "${KORVAN_WEB_LIBS}/${variant}/lib/libexpat.a"
    "${KORVAN_WEB_LIBS}/${variant}/lib/liblzf.a")
  target_link_options(${name} PRIVATE ${korvan_make_link_options})
  # Float to integer conversions as single instructions, not guarded by range checks.
  target_compile_options(${name} PRIVATE -mnontrapping-fptoint)
endfunction()

if(KORVAN_WEB_LIBS)
  korvan_make_module(korvan-make-single single)
  korvan_make_module(korvan-make-threads threads)
  target_compile_options(korvan-make-threads PRIVATE -pthread)
  target_link_options(korvan-make-threads PRIVATE -pthread -sPTHREAD_POOL_SIZE_STRICT=2
    "-sPTHREAD_POOL_SIZE=Math.min(navigator.hardwareConcurrency,${KORVAN_MAKE_THREADS})")
endif()
