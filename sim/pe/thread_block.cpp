/*
 * Gives each thread that runs PE code a Windows-layout thread block on its own anonymous page. It
 * installs an LDT descriptor based at that page and loads FS with the descriptor's selector, so
 * fs:[offset] reads the block. All process-wide bookkeeping sits under blocksMutex: the taken LDT
 * entries, the live blocks, the TLS slots in use and the modules' TLS templates. Keeping them
 * under one lock lets adding a template or freeing a slot reach every live thread's block.
 * CurrentThreadBlock and ReleaseThreadBlock both work through thread_local pointers, so each acts
 * only on the calling thread.
 */
#include "sim/pe/thread_block.h"

#include <asm/ldt.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

namespace simpe {
namespace {

// The x86 LDT holds at most 8192 descriptors, since a selector's index field is 13 bits.
constexpr unsigned kLdtEntries = 8192;

// data holds the module's initialized TLS bytes followed by its zero-fill, so a single memcpy
// gives a thread its whole block. used marks the index as taken.
struct TlsTemplate {
  std::vector<uint8_t> data;  // initial bytes, then zeros
  bool used = false;
};

std::mutex blocksMutex;
std::set<ThreadBlock*> liveBlocks;
// Indexed by LDT entry number. Entry 0 is never handed out, because the search in
// CurrentThreadBlock starts at 1.
std::vector<bool> ldtInUse(kLdtEntries);
TlsTemplate templates[kImageTlsIndexes];
bool tlsSlotInUse[kTlsSlots] = {};
// A null current means this thread has no block and FS has not been set up for it.
thread_local ThreadBlock* current = nullptr;
thread_local unsigned currentEntry = 0;

// The process block that fs:[0x30] leads to: nothing of it is read by our modules' code.
uint8_t processBlock[0x1000];

// Writes one descriptor with modify_ldt function 1. When present, it is a 32-bit writable data
// segment based at the block with a byte limit of sizeof(ThreadBlock) - 1, so an FS offset past
// the block faults. When not present, it is marked not present and read/exec-only, so loading its
// selector again faults.
bool SetLdtEntry(unsigned entry, const void* base, bool present) {
  user_desc descriptor{};
  descriptor.entry_number = entry;
  descriptor.base_addr = static_cast<unsigned>(reinterpret_cast<uintptr_t>(base));
  descriptor.limit = present ? sizeof(ThreadBlock) - 1 : 0;
  descriptor.seg_32bit = 1;
  descriptor.seg_not_present = present ? 0 : 1;
  descriptor.read_exec_only = present ? 0 : 1;
  descriptor.useable = present ? 1 : 0;
  return syscall(SYS_modify_ldt, 1, &descriptor, sizeof descriptor) == 0;
}

// Index shifted past the TI and RPL bits, TI = 1 (LDT), RPL = 3: entry 1 gives 0x0F, entry 2 gives
// 0x17.
uint16_t SelectorOf(unsigned entry) { return uint16_t(entry << 3 | 7); }  // LDT, ring 3

void LoadFs(uint16_t selector) { asm volatile("movw %0, %%fs" : : "r"(selector)); }

// At least one byte is allocated, so an empty template is not a malloc(0). Each copy belongs to
// the block's tlsArray and is freed by ReleaseThreadBlock or RemoveTlsTemplate.
void* CopyOf(const TlsTemplate& tls) {
  void* block = std::malloc(tls.data.size() ? tls.data.size() : 1);
  std::memcpy(block, tls.data.data(), tls.data.size());
  return block;
}

// Windows counts stackBase as the high end and stackLimit as the low end. If pthread_getattr_np
// fails, both read 0.
void StackOfThisThread(uint32_t& base, uint32_t& limit) {
  pthread_attr_t attributes;
  void* low = nullptr;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    pthread_attr_getstack(&attributes, &low, &size);
    pthread_attr_destroy(&attributes);
  }
  limit = uint32_t(reinterpret_cast<uintptr_t>(low));
  base = uint32_t(reinterpret_cast<uintptr_t>(low) + size);
}

}  // namespace

// A fresh anonymous mapping is zero-filled, so every field not set below, lastError among them,
// starts at 0. The block is fully built, and the templates copied, before FS is loaded. Any
// failure to map or to get an LDT entry aborts the process.
ThreadBlock& CurrentThreadBlock() {
  if (current) return *current;
  auto* block = static_cast<ThreadBlock*>(
      mmap(nullptr, sizeof(ThreadBlock), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  if (block == MAP_FAILED) {
    std::fprintf(stderr, "hostsim: no memory for a thread block\n");
    std::abort();
  }
  block->exceptionList = 0xFFFFFFFF;
  StackOfThisThread(block->stackBase, block->stackLimit);
  block->self = uint32_t(reinterpret_cast<uintptr_t>(block));
  block->processId = uint32_t(getpid());
  block->threadId = uint32_t(syscall(SYS_gettid));
  block->processBlock = uint32_t(reinterpret_cast<uintptr_t>(processBlock));
  block->tlsArray = static_cast<void**>(std::calloc(kImageTlsIndexes, sizeof(void*)));

  std::lock_guard lock(blocksMutex);
  unsigned entry = 1;
  while (entry < kLdtEntries && ldtInUse[entry]) ++entry;
  if (entry == kLdtEntries || !SetLdtEntry(entry, block, true)) {
    std::fprintf(stderr, "hostsim: no LDT entry for a thread block (modify_ldt failed)\n");
    std::abort();
  }
  ldtInUse[entry] = true;
  // The templates are copied and the block joins liveBlocks under the same lock that
  // AddTlsTemplate holds. A template added concurrently is therefore copied exactly once: here, or
  // by AddTlsTemplate's loop.
  for (unsigned index = 0; index < kImageTlsIndexes; ++index)
    if (templates[index].used) block->tlsArray[index] = CopyOf(templates[index]);
  liveBlocks.insert(block);
  LoadFs(SelectorOf(entry));
  current = block;
  currentEntry = entry;
  return *block;
}

// FS is switched to the null selector before the descriptor is cleared and the page unmapped, so
// this thread never holds a selector for a freed block. free is also called for indexes that never
// held a copy; those entries are null, and free(nullptr) does nothing. This is a no-op on a thread
// that never made a block.
void ReleaseThreadBlock() {
  if (!current) return;
  LoadFs(0);  // the null selector
  std::lock_guard lock(blocksMutex);
  SetLdtEntry(currentEntry, nullptr, false);
  ldtInUse[currentEntry] = false;
  liveBlocks.erase(current);
  for (unsigned index = 0; index < kImageTlsIndexes; ++index) std::free(current->tlsArray[index]);
  std::free(current->tlsArray);
  munmap(current, sizeof(ThreadBlock));
  current = nullptr;
}

// Answers the lowest free slot number.
int AllocateTlsSlot() {
  std::lock_guard lock(blocksMutex);
  for (unsigned slot = 0; slot < kTlsSlots; ++slot)
    if (!tlsSlotInUse[slot]) {
      tlsSlotInUse[slot] = true;
      return int(slot);
    }
  return -1;
}

// Clears the slot in every live block, so a later AllocateTlsSlot that answers the same number
// reads null in every thread. An out-of-range slot is ignored.
void FreeTlsSlot(unsigned slot) {
  std::lock_guard lock(blocksMutex);
  if (slot >= kTlsSlots) return;
  tlsSlotInUse[slot] = false;
  for (ThreadBlock* block : liveBlocks) block->tlsSlots[slot] = nullptr;
}

// Takes the lowest free index. resize zero-fills the tail: size 8 with zeroFill 24 gives 32 bytes,
// the last 24 of them zero. Every live thread gets its own copy at once.
int AddTlsTemplate(const uint8_t* data, uint32_t size, uint32_t zeroFill) {
  std::lock_guard lock(blocksMutex);
  unsigned index = 0;
  while (index < kImageTlsIndexes && templates[index].used) ++index;
  if (index == kImageTlsIndexes) return -1;
  TlsTemplate& tls = templates[index];
  tls.data.assign(data, data + size);
  tls.data.resize(size_t(size) + zeroFill);
  tls.used = true;
  for (ThreadBlock* block : liveBlocks) block->tlsArray[index] = CopyOf(tls);
  return int(index);
}

// Resets the template (used false, data empty) and frees every live thread's copy, leaving null in
// its place. An out-of-range index is ignored.
void RemoveTlsTemplate(uint32_t index) {
  std::lock_guard lock(blocksMutex);
  if (index >= kImageTlsIndexes) return;
  templates[index] = {};
  for (ThreadBlock* block : liveBlocks) {
    std::free(block->tlsArray[index]);
    block->tlsArray[index] = nullptr;
  }
}

}  // namespace simpe
