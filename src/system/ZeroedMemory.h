// Memory for a run's recordings: long arrays come straight from the kernel as zero pages, so that
// making them zeroed costs nothing until they are written, and a thread other than the audio
// thread can have their pages made present before the run writes them.
#pragma once

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

namespace sys {

// Zeroed memory of `bytes`: pages of their own from the kernel for long arrays, the heap for short
// ones. Null when there is none.
void* AllocateZeroed(std::size_t bytes);
// Gives back memory of AllocateZeroed with the same size.
void FreeZeroed(void* p, std::size_t bytes);
// Makes the pages of [p, p + bytes) present and writable without changing what they hold, so that
// the first write to them does not wait for the kernel. Nothing where the kernel cannot.
void PrepareForWriting(const void* p, std::size_t bytes);

// An allocator whose storage starts zeroed and whose elements made without a value are left as
// the storage holds them: a vector made with n elements, or grown into new storage, is zeroed
// without a write. Storage a vector already holds keeps what it held, so a vector shrunk and grown
// again within its capacity is not zeroed; set values with assign() there.
template <class T>
struct ZeroedAllocator {
  using value_type = T;
  ZeroedAllocator() = default;
  template <class U>
  ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}  // NOLINT: converting, as allocators are
  T* allocate(std::size_t n) {
    if (n == 0) return nullptr;
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    void* p = AllocateZeroed(n * sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) noexcept { FreeZeroed(p, n * sizeof(T)); }
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <class U>
  bool operator==(const ZeroedAllocator<U>&) const noexcept {
    return true;
  }
  template <class U>
  bool operator!=(const ZeroedAllocator<U>&) const noexcept {
    return false;
  }
};

}  // namespace sys

// Doubles zeroed when made, without a write: a run's recordings and its period buffers.
using ZeroedDoubles = std::vector<double, sys::ZeroedAllocator<double>>;
