// system/heap_settings.h: how the C library's heap is asked to behave for a drawing process.
#pragma once

// Keeps freed memory in the process instead of returning it to the system after every frame.
// Call first thing in main; does nothing where the C library has no such settings.
void use_steady_heap();
