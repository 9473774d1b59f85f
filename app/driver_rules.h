// app/driver_rules.h: the rounding rules asked of the GL driver, before it is loaded.
#pragma once

// With KORVAN_NO_FMA set, tells Mesa's llvmpipe to draw as on a CPU without FMA (unfused viewport
// arithmetic, as the CPU renderer then draws and WebAssembly always does). Call before the first
// GL context is made; an override already in the environment is kept.
void ask_driver_for_no_fma_rules();
