// cloudio/place/place_target.h: which scene's cameras --place puts a cloud under.
#pragma once

enum class PlaceTarget { none, city, tower };
