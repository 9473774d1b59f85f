// system/threads/core_count.h: how many cores this process may run on, the one count that the
// renderer's worker pool, the LAZ read-ahead and the tools size their threads by; one
// implementation per system.
#pragma once

// The processors the process may be scheduled on (its CPU set or affinity mask where the
// system has one, which a container or taskset narrows); at least 1.
int usable_cores();
