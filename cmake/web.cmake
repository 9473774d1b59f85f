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
  -sEXPORTED_FUNCTIONS=_korvan_load,_korvan_frame,_korvan_still
  -sEXPORTED_RUNTIME_METHODS=FS -sFORCE_FILESYSTEM=1
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sMAXIMUM_MEMORY=2GB)

function(korvan_web_module name threads)
  add_executable(${name} ${korvan_web_sources} ${ARGN})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_include_directories(${name} SYSTEM PRIVATE "${KORVAN_STB_INCLUDE_DIR}")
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
