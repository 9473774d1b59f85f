// cloudio/cube_grid.cpp: numbering cubes of a grid and remembering which ones are taken.
#include "cloudio/cube_grid.h"

#include <cmath>

// Gives each cube of a box-shaped grid one number and keeps sets of such numbers in an
// open-addressing hash table. make_cube_grid must succeed before points are numbered, since it
// keeps the numbers below 2^63 and so clear of this mark for a free slot. Table sizes are powers
// of two and at least half the slots stay free, which lets the probing loops end.
static const uint64_t empty_slot = ~uint64_t(0);

bool make_cube_grid(const double low[3], const double high[3], double side, CubeGrid& grid)
{
    grid.side = side;
    grid.inverse = 1 / side;
    double total = 1;
    for (int i = 0; i < 3; ++i) {
        grid.origin[i] = low[i];
        // The extra cube holds points lying exactly on the high side: from 0 to 10 with side 2
        // gives 6 cubes, and 10 falls in the last. The negated test also refuses NaN and comes
        // before the cast, which needs a value that fits.
        double along = std::floor((high[i] - low[i]) / side) + 1;
        if (!(along < 9.2e18))
            return false;
        total *= along;
        grid.cubes[i] = uint64_t(along);
    }
    return total < 9.2e18;
}

// Truncation is the floor here: no point lies below the grid's corner.
static uint64_t index_along(const CubeGrid& grid, int axis, double v)
{
    double at = (v - grid.origin[axis]) / grid.side;
    if (!(at > 0))
        return 0;
    uint64_t last = grid.cubes[axis] - 1;
    return at < double(last) ? uint64_t(at) : last;
}

// The x index runs fastest, then y, then z. In a grid of 6 by 4 by 3, indices 2, 1, 2 give 2 + 6 *
// (1 + 4 * 2) = 56.
uint64_t cube_of(const CubeGrid& grid, double x, double y, double z)
{
    return index_along(grid, 0, x) +
           grid.cubes[0] * (index_along(grid, 1, y) + grid.cubes[1] * index_along(grid, 2, z));
}

// Multiplies by the rounded inverse instead of dividing, so a point at a cube's face may land in
// the neighbour of the cube index_along picks. The two numberings are therefore not
// interchangeable.
static uint64_t index_near(const CubeGrid& grid, int axis, double v)
{
    double at = (v - grid.origin[axis]) * grid.inverse;
    if (!(at > 0))
        return 0;
    uint64_t last = grid.cubes[axis] - 1;
    return at < double(last) ? uint64_t(at) : last;
}

uint64_t cube_near(const CubeGrid& grid, double x, double y, double z)
{
    return index_near(grid, 0, x) +
           grid.cubes[0] * (index_near(grid, 1, y) + grid.cubes[1] * index_near(grid, 2, z));
}

// Spreads neighbouring cube numbers over the low bits that choose a slot. Each step can be undone,
// so different cubes never mix to the same 64-bit value.
uint64_t mix_cube(uint64_t cube)
{
    cube ^= cube >> 30;
    cube *= 0xbf58476d1ce4e5b9ull;
    cube ^= cube >> 27;
    cube *= 0x94d049bb133111ebull;
    return cube ^ (cube >> 31);
}

// Expects a cube not yet in the table and at least one free slot; with none the loop would not
// end.
static void place(std::vector<uint64_t>& slots, uint64_t cube)
{
    size_t mask = slots.size() - 1;
    size_t at = size_t(mix_cube(cube)) & mask;
    while (slots[at] != empty_slot)
        at = (at + 1) & mask;
    slots[at] = cube;
}

void reserve_cubes(CubeSet& set, uint64_t n)
{
    size_t size = 16;
    while (size < 2 * n)
        size *= 2;
    if (size <= set.slots.size())
        return;
    // A new size changes the mask and so every home slot, which is why cubes are placed afresh
    // rather than copied.
    std::vector<uint64_t> grown(size, empty_slot);
    for (uint64_t cube : set.slots)
        if (cube != empty_slot)
            place(grown, cube);
    set.slots.swap(grown);
}

bool insert_cube(CubeSet& set, uint64_t cube)
{
    // Grows before probing, even if the cube turns out to be present. With 16 cubes in 32 slots,
    // 34 exceeds 32 and the table goes to 64.
    if (2 * (set.count + 1) > set.slots.size())
        reserve_cubes(set, set.count + 1 > 8 ? 2 * set.count : 16);
    // The largest number a grid can give is below 2^63, so it never meets the empty mark.
    size_t mask = set.slots.size() - 1;
    size_t at = size_t(mix_cube(cube)) & mask;
    while (true) {
        uint64_t held = set.slots[at];
        if (held == cube)
            return false;
        if (held == empty_slot)
            break;
        at = (at + 1) & mask;
    }
    set.slots[at] = cube;
    ++set.count;
    return true;
}

// Only a hint to load the cube's first slot ahead of a lookup; the set is unchanged. An empty
// table has no slot to point at.
void prefetch_cube(const CubeSet& set, uint64_t cube)
{
    if (!set.slots.empty())
        __builtin_prefetch(&set.slots[size_t(mix_cube(cube)) & (set.slots.size() - 1)]);
}
