#include "system/ZeroedMemory.h"

#include <sys/mman.h>

#include <cstdlib>

namespace sys {

namespace {

// From here on an array has pages of its own: the kernel gives them zeroed, and back at once when
// freed.
constexpr std::size_t kOwnPages = std::size_t{1} << 20;

}  // namespace

void* AllocateZeroed(std::size_t bytes) {
  if (bytes == 0) return nullptr;
  if (bytes < kOwnPages) return std::calloc(1, bytes);
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void FreeZeroed(void* p, std::size_t bytes) {
  if (!p) return;
  if (bytes < kOwnPages)
    std::free(p);
  else
    munmap(p, bytes);
}

void PrepareForWriting(const void* p, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  if (!p || bytes < kOwnPages) return;
  // madvise takes whole pages; the array's own pages start at a page boundary.
  madvise(const_cast<void*>(p), bytes, MADV_POPULATE_WRITE);
#else
  (void)p;
  (void)bytes;
#endif
}

}  // namespace sys
