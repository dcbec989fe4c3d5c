// The thread block that Windows code reaches through FS: each thread that runs code of a PE
// image has one, on a page of its own, with FS loaded with an LDT selector of its own (glibc
// keeps GS for itself). The emulator keeps one LDT for the process, so every thread takes its
// own entry, and a selector loaded again always finds its own block.
#pragma once
#include <cstddef>
#include <cstdint>

namespace simpe {

constexpr unsigned kTlsSlots = 64;          // TlsAlloc's slots, in the block as on Windows
constexpr unsigned kImageTlsIndexes = 64;   // modules with a TLS section

struct ThreadBlock {
  uint32_t exceptionList;       // 0x00: 0xFFFFFFFF, the end of the (empty) handler chain
  uint32_t stackBase;           // 0x04
  uint32_t stackLimit;          // 0x08
  uint32_t subSystemTib;        // 0x0C
  uint32_t fiberData;           // 0x10
  uint32_t arbitraryUserPointer;  // 0x14
  uint32_t self;                // 0x18
  uint32_t environment;         // 0x1C
  uint32_t processId;           // 0x20
  uint32_t threadId;            // 0x24
  uint32_t rpcHandle;           // 0x28
  void** tlsArray;              // 0x2C: the modules' TLS blocks by their TLS index
  uint32_t processBlock;        // 0x30
  uint32_t lastError;           // 0x34
  uint8_t unused[0xE10 - 0x38];
  void* tlsSlots[kTlsSlots];    // 0xE10
};
static_assert(sizeof(void*) == 4, "the thread block is the 32-bit one");
static_assert(offsetof(ThreadBlock, self) == 0x18 && offsetof(ThreadBlock, tlsArray) == 0x2C &&
              offsetof(ThreadBlock, tlsSlots) == 0xE10);

// The calling thread's block, made (and FS loaded) on first use.
ThreadBlock& CurrentThreadBlock();
// The calling thread's block is released, and FS with it.
void ReleaseThreadBlock();

// TlsAlloc's slots: a free slot (-1: none left); a freed slot reads null in every thread.
int AllocateTlsSlot();
void FreeTlsSlot(unsigned slot);

// A module's TLS template: each thread gets a copy of it in its TLS array at the index answered
// (-1: no index is left), the threads there now and every thread made later.
int AddTlsTemplate(const uint8_t* data, uint32_t size, uint32_t zeroFill);
void RemoveTlsTemplate(uint32_t index);

}  // namespace simpe
