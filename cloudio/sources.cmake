# cloudio/sources.cmake: the readers' source files, named once for the project's build, the
# fuzz build and the browser's converter module (all include() it), room by room.
set(KORVAN_CLOUDIO_SOURCES
  core/byte_reader.cpp
  core/text_fields.cpp
  core/reader_support.cpp
  core/las_classes.cpp
  core/typed_values.cpp
  core/las_header.cpp
  formats/ply_reader.cpp
  formats/pcd_reader.cpp
  formats/pts_reader.cpp
  formats/text_reader.cpp
  formats/las_reader.cpp
  laz/coding/laz_arith.cpp
  laz/laz_container.cpp
  laz/laz_reader.cpp
  laz/laz_workers.cpp
  laz/pointwise/laz_point10.cpp
  laz/pointwise/laz_items10.cpp
  laz/pointwise/laz_pointwise.cpp
  laz/layered/laz_point14.cpp
  laz/layered/laz_items14.cpp
  laz/layered/laz_layered.cpp
  e57/crc32c.cpp
  e57/e57_pages.cpp
  e57/e57_xml.cpp
  e57/e57_scans.cpp
  e57/e57_points.cpp
  e57/e57_reader.cpp
  cloud_import.cpp)
# The POSIX side of what the readers ask of the system, named from here for the fuzz build (the
# project's build has it in the korvan_system library).
set(KORVAN_CLOUDIO_POSIX_SOURCES ../system/file_system_posix.cpp
  ../system/threads/tool_threads_std.cpp ../system/threads/core_count_posix.cpp)
# The conversion (filters, spacing, colour modes, placing) and description behind korvan-cloud.
set(KORVAN_CLOUDTOOLS_SOURCES
  convert/cloud_convert.cpp
  convert/placement.cpp
  convert/input_pass.cpp
  convert/cube_grid.cpp
  convert/spacing_search.cpp
  convert/value_histogram.cpp
  convert/point_colour.cpp
  info/cloud_info.cpp
  info/scan_info.cpp)
# --place, --drop-outliers and plan: the ground, the points' columns and the cameras' clearances.
set(KORVAN_CLOUDPLACE_SOURCES
  place/point_columns.cpp
  place/ground_grid.cpp
  place/outlier_filter.cpp
  place/cloud_pose.cpp
  place/camera_clearance.cpp
  place/clearance_lines.cpp
  place/cloud_place.cpp
  plan/plan_font.cpp
  plan/plan_picture.cpp
  plan/cloud_plan.cpp)
