# cmake/windows.cmake: korvan.exe, the show on its native Win32 layer (included when WIN32).

# The image decoder comes as a single header (Debian's libstb-dev); its code is compiled in here.
set(KORVAN_STB_INCLUDE_DIR /usr/include/stb CACHE PATH "Folder that holds stb_image.h")
if(NOT EXISTS "${KORVAN_STB_INCLUDE_DIR}/stb_image.h")
  message(FATAL_ERROR "stb_image.h not found in ${KORVAN_STB_INCLUDE_DIR} (install libstb-dev)")
endif()

# The raster sources keep the -ffp-contract=off that the top CMakeLists.txt sets on them: source
# properties belong to that folder, and this file is included there.
add_executable(korvan WIN32
  ${KORVAN_CLOUD_FILE_SOURCES}
  ${KORVAN_SHOW_SOURCES}
  ${KORVAN_RASTER_SOURCES}
  diag/debug_sink_win32.cpp
  app/run_show.cpp
  app/render_frame.cpp
  app/draw_frame.cpp
  app/frame_upload.cpp
  app/frame_thread_win32.cpp
  app/worker_pool.cpp
  app/worker_pool_win32.cpp
  app/platform_win32.cpp
  app/display_mode_win32.cpp
  audio/music_mci.cpp
  assets/stb_image_impl.c)
target_include_directories(korvan PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
# Only that folder, never the rest of the build machine's headers; its warnings are not ours.
target_include_directories(korvan SYSTEM PRIVATE "${KORVAN_STB_INCLUDE_DIR}")
target_compile_definitions(korvan PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX)
target_link_libraries(korvan PRIVATE opengl32 glu32 winmm gdi32)
# The compiler's own runtime goes into the exe, so it needs only the system's DLLs.
target_link_options(korvan PRIVATE -static-libgcc -static-libstdc++)
