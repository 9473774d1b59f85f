// assets/stb_image_write_impl.c: the PNG writer's code, compiled once into a build with no stb library.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
