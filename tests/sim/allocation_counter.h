// Heap allocations of the whole test program, for tests that a path allocates nothing.
#pragma once
#include <cstddef>

size_t HeapAllocations();
