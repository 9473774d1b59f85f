// app/driver_rules.cpp: KORVAN_NO_FMA passed on to llvmpipe as the CPU features it may use.
#include "app/driver_rules.h"

#include <cstdlib>

#include "raster/splat_bins.h"

void ask_driver_for_no_fma_rules()
{
    // llvmpipe reads this once, when its first screen is made; SSE4.1 is the widest set it then
    // uses that has no FMA.
    if (fma_turned_off())
        setenv("GALLIUM_OVERRIDE_CPU_CAPS", "sse4.1", 0);
}
