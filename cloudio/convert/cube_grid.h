// cloudio/convert/cube_grid.h: the grid of cubes behind --spacing and a set of the cubes already taken.
#pragma once

#include <cstdint>
#include <cstddef>

// Cubes of side `side` from the corner `origin`; a cube's number is its index along x, then y,
// then z, so every cube of the bounds has its own 64-bit number.
struct CubeGrid {
    double origin[3] = {0, 0, 0};
    double side = 1;
    double inverse = 1;             // 1 / side
    uint64_t cubes[3] = {1, 1, 1};  // along each axis
};

// False when the bounds hold too many cubes of that side to number (2^63 or more).
bool make_cube_grid(const double low[3], const double high[3], double side, CubeGrid& grid);

uint64_t cube_of(const CubeGrid& grid, double x, double y, double z);


// A table of slots in memory of its own; a large one asks the system for huge pages, as the
// slots are visited at random and small pages would each cost a page-table walk.
struct CubeSlots {
    uint64_t* slots = nullptr;
    size_t size = 0;
    size_t bytes = 0;   // mapped
    CubeSlots() = default;
    CubeSlots(const CubeSlots&) = delete;
    CubeSlots& operator=(const CubeSlots&) = delete;
    CubeSlots(CubeSlots&& other) noexcept;
    CubeSlots& operator=(CubeSlots&& other) noexcept;
    ~CubeSlots();
};

// Open addressing over a power-of-two table, never fuller than half.
struct CubeSet {
    CubeSlots table;
    uint64_t count = 0;
};

// Empties the set, keeping its room.
void clear_cubes(CubeSet& set);

// Room for n cubes without growing.
void reserve_cubes(CubeSet& set, uint64_t n);

// True when the cube was not in the set yet.
bool insert_cube(CubeSet& set, uint64_t cube);

// Asks the processor to fetch the cube's first slot ahead of an insert_cube.
void prefetch_cube(const CubeSet& set, uint64_t cube);

// A well-mixed hash of a cube's number, also used to sample cubes.
uint64_t mix_cube(uint64_t cube);
