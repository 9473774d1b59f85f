// assets/stb_image_impl.c: the image decoder's code, compiled once into a build with no stb library.
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
