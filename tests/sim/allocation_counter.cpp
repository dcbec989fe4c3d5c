// The program's operator new, counting (kept apart from code that allocates, where the compiler
// would see new and free paired).
#include "allocation_counter.h"

#include <cstdlib>
#include <new>

namespace {
size_t allocations = 0;
}

size_t HeapAllocations() { return allocations; }

void* operator new(size_t size) {
  ++allocations;
  if (void* memory = std::malloc(size ? size : 1)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, size_t) noexcept { std::free(memory); }
