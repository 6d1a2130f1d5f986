#pragma once
// Heap allocations made by the process so far. Linking alloccount.cpp
// replaces the global operator new with one that counts, so a benchmark can
// show that its per-point work allocates nothing.
long HeapAllocations();
