# content/cloud_sources.cmake: the default clouds' generator, named once for korvan-assets'
# content library and the page's cloud-making module (both include() it). The two must make the
# same bytes, so the arithmetic runs as written: no multiply-add contracted on any target.
set(KORVAN_CONTENT_CLOUD_SOURCES
  fixed_math.cpp
  point_shapes.cpp
  tower_cloud.cpp
  city_cloud.cpp)
set(KORVAN_CONTENT_CLOUD_OPTIONS -ffp-contract=off)
