// cloudio/convert/cube_grid.cpp: numbering cubes of a grid and remembering which ones are taken.
#include "cloudio/convert/cube_grid.h"

#include <cmath>
#include <cstdlib>
#include <new>
#include <utility>

#include "system/big_memory.h"

// Numbers the cubes of a grid over given bounds and keeps a hash set of the numbers already taken.
// A grid from make_cube_grid turns a point into a number through cube_of, and insert_cube tells
// whether that number is new. The set probes linearly from the slot mix_cube picks, which needs a
// power-of-two size and free slots. This mark stands for a free slot, so it can never be stored as
// a cube.
static const uint64_t empty_slot = ~uint64_t(0);

bool make_cube_grid(const double low[3], const double high[3], double side, CubeGrid& grid)
{
    grid.side = side;
    grid.inverse = 1 / side;
    double total = 1;
    for (int i = 0; i < 3; ++i) {
        grid.origin[i] = low[i];
        // The extra cube gives points on the high edge a place: 10 wide at side 2.5 makes 5 cubes,
        // and the edge itself falls in index 4.
        double along = std::floor((high[i] - low[i]) / side) + 1;
        // Negated so that NaN fails too; it must come before the cast to uint64_t, which is
        // undefined for values out of range.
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
    // Clamping keeps a point at or past the last cube from spilling into the next row's numbers.
    return at < double(last) ? uint64_t(at) : last;
}

uint64_t cube_of(const CubeGrid& grid, double x, double y, double z)
{
    return index_along(grid, 0, x) +
           grid.cubes[0] * (index_along(grid, 1, y) + grid.cubes[1] * index_along(grid, 2, z));
}

uint64_t mix_cube(uint64_t cube)
{
    cube ^= cube >> 30;
    cube *= 0xbf58476d1ce4e5b9ull;
    cube ^= cube >> 27;
    cube *= 0x94d049bb133111ebull;
    return cube ^ (cube >> 31);
}

// Every slot empty; false when the system has no memory for it.
static bool map_slots(CubeSlots& t, size_t size)
{
    // Rounds up to whole big pages; the same byte count is needed again to give the memory back.
    size_t bytes =
        (size * sizeof(uint64_t) + big_memory_page - 1) / big_memory_page * big_memory_page;
    void* at = take_big_memory(bytes);
    if (!at)
        return false;
    t.slots = static_cast<uint64_t*>(at);
    t.size = size;
    t.bytes = bytes;
    for (size_t i = 0; i < size; ++i)
        t.slots[i] = empty_slot;
    return true;
}

CubeSlots::CubeSlots(CubeSlots&& other) noexcept
    : slots(std::exchange(other.slots, nullptr)), size(std::exchange(other.size, 0)),
      bytes(std::exchange(other.bytes, 0))
{
}

CubeSlots& CubeSlots::operator=(CubeSlots&& other) noexcept
{
    // The old table goes to other, whose destructor releases it.
    std::swap(slots, other.slots);
    std::swap(size, other.size);
    std::swap(bytes, other.bytes);
    return *this;
}

CubeSlots::~CubeSlots()
{
    if (slots)
        give_back_big_memory(slots, bytes);
}

// Doesn't look for duplicates or count, so it suits only rehashing distinct cubes into a table
// with room.
static void place(CubeSlots& t, uint64_t cube)
{
    size_t mask = t.size - 1;
    size_t at = size_t(mix_cube(cube)) & mask;
    while (t.slots[at] != empty_slot)
        at = (at + 1) & mask;
    t.slots[at] = cube;
}

void reserve_cubes(CubeSet& set, uint64_t n)
{
    size_t size = 16;
    // Doubling from 16 keeps the size a power of two and at least twice n: n = 9 gives 32.
    while (size < 2 * n)
        size *= 2;
    if (size <= set.table.size)
        return;
    CubeSlots grown;
    if (!map_slots(grown, size))
        throw std::bad_alloc();
    for (size_t i = 0; i < set.table.size; ++i)
        if (set.table.slots[i] != empty_slot)
            place(grown, set.table.slots[i]);
    set.table = std::move(grown);
}

void clear_cubes(CubeSet& set)
{
    for (size_t i = 0; i < set.table.size; ++i)
        set.table.slots[i] = empty_slot;
    set.count = 0;
}

bool insert_cube(CubeSet& set, uint64_t cube)
{
    // Checked before the search, so a free slot always ends the probing; a duplicate can trigger
    // growth too.
    if (2 * (set.count + 1) > set.table.size)
        reserve_cubes(set, set.count + 1 > 8 ? 2 * set.count : 16);
    // The largest number a grid can give is below 2^63, so it never meets the empty mark.
    size_t mask = set.table.size - 1;
    uint64_t* slots = set.table.slots;
    size_t at = size_t(mix_cube(cube)) & mask;
    while (true) {
        uint64_t held = slots[at];
        if (held == cube)
            return false;
        if (held == empty_slot)
            break;
        at = (at + 1) & mask;
    }
    slots[at] = cube;
    ++set.count;
    return true;
}

void prefetch_cube(const CubeSet& set, uint64_t cube)
{
    if (set.table.size > 0)
        __builtin_prefetch(&set.table.slots[size_t(mix_cube(cube)) & (set.table.size - 1)]);
}
