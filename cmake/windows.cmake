# cmake/windows.cmake: korvan.exe, the show on its native Win32 layer, and the tools
# korvan-assets.exe, korvan-cloud.exe, korvan-capture.exe and korvan-publish.exe (included when
# WIN32).

# The image decoder and writer come as single headers (Debian's libstb-dev); their code is
# compiled in here.
set(KORVAN_STB_INCLUDE_DIR /usr/include/stb CACHE PATH "Folder that holds stb_image.h")
if(NOT EXISTS "${KORVAN_STB_INCLUDE_DIR}/stb_image.h")
  message(FATAL_ERROR "stb_image.h not found in ${KORVAN_STB_INCLUDE_DIR} (install libstb-dev)")
endif()
# expat, liblzf and LAME built for Windows by scripts/windows-libs.sh (build-windows.sh runs it).
set(KORVAN_WINDOWS_LIBS "" CACHE PATH "The prefix scripts/windows-libs.sh built the tools' libraries into")
if(NOT EXISTS "${KORVAN_WINDOWS_LIBS}/lib/libexpat.a")
  message(FATAL_ERROR "the tools' libraries are not in '${KORVAN_WINDOWS_LIBS}': build them with "
                      "scripts/windows-libs.sh DIR and give -DKORVAN_WINDOWS_LIBS=DIR/prefix "
                      "(scripts/build-windows.sh does both)")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH "${KORVAN_WINDOWS_LIBS}")

# The compiler's own runtime goes into every exe, so that each needs only the system's DLLs.
add_link_options(-static-libgcc -static-libstdc++)
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX)

# The decoder's and writer's code in a library of their own, standing in for Debian's libstb.
add_library(korvan_stb STATIC assets/stb_image_impl.c assets/stb_image_write_impl.c)
add_library(PkgConfig::STB INTERFACE IMPORTED)
# Only that folder, never the rest of the build machine's headers; its warnings are not ours.
target_include_directories(PkgConfig::STB SYSTEM INTERFACE "${KORVAN_STB_INCLUDE_DIR}")
target_link_libraries(PkgConfig::STB INTERFACE korvan_stb)
target_include_directories(korvan_stb SYSTEM PRIVATE "${KORVAN_STB_INCLUDE_DIR}")
add_library(PkgConfig::EXPAT STATIC IMPORTED)
set_target_properties(PkgConfig::EXPAT PROPERTIES
  IMPORTED_LOCATION "${KORVAN_WINDOWS_LIBS}/lib/libexpat.a"
  INTERFACE_INCLUDE_DIRECTORIES "${KORVAN_WINDOWS_LIBS}/include"
  INTERFACE_COMPILE_DEFINITIONS XML_STATIC)
add_library(liblzf::liblzf STATIC IMPORTED)
set_target_properties(liblzf::liblzf PROPERTIES
  IMPORTED_LOCATION "${KORVAN_WINDOWS_LIBS}/lib/liblzf.a"
  INTERFACE_INCLUDE_DIRECTORIES "${KORVAN_WINDOWS_LIBS}/include/liblzf")

# With the cloud-file writer, and no GL in it: korvan-cloud.exe builds on it without the show's
# libraries.
add_library(korvan_cloudfile STATIC ${KORVAN_CLOUD_FILE_SOURCES} assets/cloud_writer.cpp
            assets/cloud_encoding.cpp
            diag/debug_sink_win32.cpp)
target_include_directories(korvan_cloudfile PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(korvan_cloudfile PUBLIC korvan_system)

# The timeline and camera paths alone, for the converter's placing and plan.
add_library(korvan_show_paths STATIC ${KORVAN_SHOW_PATHS_SOURCES})
target_include_directories(korvan_show_paths PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_include_directories(korvan_show_paths SYSTEM PUBLIC "${KORVAN_JSON_INCLUDE_DIR}")

set(korvan_show_library_sources ${KORVAN_SHOW_SOURCES})
list(REMOVE_ITEM korvan_show_library_sources ${KORVAN_SHOW_PATHS_SOURCES})
add_library(korvan_show STATIC ${korvan_show_library_sources})
target_include_directories(korvan_show PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(korvan_show PUBLIC korvan_show_paths korvan_cloudfile PkgConfig::STB opengl32
                      glu32)

# The raster sources keep the -ffp-contract=off that the top CMakeLists.txt sets on them: source
# properties belong to that folder, and this file is included there.
add_library(korvan_raster STATIC ${KORVAN_RASTER_SOURCES} system/threads/worker_pool.cpp
            system/threads/worker_pool_win32.cpp)
target_link_libraries(korvan_raster PUBLIC korvan_show korvan_system)

# The show compiles its sources itself, as it did before the tools came; the tools link the
# libraries above.
add_executable(korvan WIN32
  ${KORVAN_CLOUD_FILE_SOURCES}
  ${KORVAN_SHOW_SOURCES}
  ${KORVAN_RASTER_SOURCES}
  diag/debug_sink_win32.cpp
  app/run_show.cpp
  app/frame/render_frame.cpp
  app/frame/draw_frame.cpp
  app/frame/frame_upload.cpp
  app/frame/frame_thread_win32.cpp
  system/threads/worker_pool.cpp
  system/threads/worker_pool_win32.cpp
  system/threads/core_count_win32.cpp
  app/platform_win32.cpp
  app/display_mode_win32.cpp
  audio/music_win32.cpp
  assets/stb_image_impl.c)
target_include_directories(korvan PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_include_directories(korvan SYSTEM PRIVATE "${KORVAN_STB_INCLUDE_DIR}" "${KORVAN_JSON_INCLUDE_DIR}")
target_link_libraries(korvan PRIVATE opengl32 glu32 winmm gdi32)

# What the tools ask of the system, on Win32: files by their wide-character names, big tables,
# threads, the wide command line, programs run beside them.
add_library(korvan_system STATIC system/file_system.cpp system/file_system_win32.cpp
            system/big_memory_win32.cpp system/threads/tool_threads_win32.cpp
            system/tool_arguments_win32.cpp system/child_process_win32.cpp system/wide_text_win32.cpp
            system/folders/program_folder_win32.cpp system/folders/folder_moves_win32.cpp
            system/threads/core_count_win32.cpp)
target_include_directories(korvan_system PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(korvan_system PUBLIC shell32)

# A hidden GL context for korvan-capture --renderer gl.
add_library(korvan_offscreen STATIC app/offscreen/offscreen_gl_win32.cpp
            app/offscreen/offscreen_read.cpp system/heap_settings.cpp)
target_link_libraries(korvan_offscreen PUBLIC korvan_show gdi32 user32)

# korvan-publish.exe's zlib (Debian's libz-mingw-w64-dev), linked in so that it needs no DLL.
set(ZLIB_USE_STATIC_LIBS ON)

add_subdirectory(content)
add_subdirectory(cloudio)
add_subdirectory(tools)

# A stand-in for ffmpeg.exe, for the Wine tests of korvan-capture.exe's video path.
add_executable(ffmpeg-standin tests/ffmpeg_standin.cpp)
target_link_libraries(ffmpeg-standin PRIVATE korvan_system)
