// VxObjectRoom: storage inside an owner for one object that nearly every owner makes and ends
// within its own life (a voice's pitch node, its first output connection), so that the object's
// lines lie beside the owner's instead of in a block of their own somewhere else in the heap. A
// frame that walks thousands of owners then brings one run of neighbouring lines per owner from
// memory rather than several scattered blocks, and making the object calls no allocator.
//
// The room holds at most one object at a time. Take hands the room out (null when it is in use:
// the caller then makes the object from its usual pool); Give takes it back once the caller has
// run the object's destructor. The owner decides which of its objects goes into the room; the
// room does not construct or destroy anything. While free, the room is closed to
// AddressSanitizer, so an access to an ended object is reported as in a freed block.
//
// The room is trivially destructible, so that it stays usable until its owner's storage is
// released: an object in it may be ended by the destructor of one of the owner's bases, after the
// owner's own members are gone. The owner calls Close when nothing more will be made in the room
// and no Give will follow (an object still in it may be ended in place afterwards).
//
// Not thread-safe: Take and Give run where the owner's objects are made and ended.
#pragma once

#include <cstddef>
#include <type_traits>

#include "base/VxTypes.h"
#include "memory/VxAsanPoison.h"

template <size_t T_SIZE, size_t T_ALIGN = 16>
class VxObjectRoom {
 public:
  static constexpr size_t kSize = T_SIZE;
  static constexpr size_t kAlign = T_ALIGN;

  VxObjectRoom() { VX::Asan::Poison(m_bytes, T_SIZE); }
  VxObjectRoom(const VxObjectRoom&) = delete;
  VxObjectRoom& operator=(const VxObjectRoom&) = delete;

  // Room for an object of in_uSize bytes and in_uAlign alignment: the storage when it is free and
  // the object fits, else null.
  void* Take(size_t in_uSize, size_t in_uAlign) {
    if (m_bTaken || in_uSize > T_SIZE || in_uAlign > T_ALIGN) return nullptr;
    m_bTaken = true;
    VX::Asan::Unpoison(m_bytes, T_SIZE);
    return m_bytes;
  }
  template <class T>
  void* Take() {
    return Take(sizeof(T), alignof(T));
  }
  // Whether in_p is the object in the room.
  bool Holds(const void* in_p) const { return m_bTaken && in_p == static_cast<const void*>(m_bytes); }
  // The object in the room has been destroyed: the room is free again.
  void Give() {
    m_bTaken = false;
    VX::Asan::Poison(m_bytes, T_SIZE);
  }
  bool InUse() const { return m_bTaken; }
  // The owner ends: the room is opened to AddressSanitizer again, so that its storage goes back
  // to its allocator whole. Nothing is taken from it afterwards.
  void Close() {
    m_bTaken = true;
    VX::Asan::Unpoison(m_bytes, T_SIZE);
  }

 private:
  alignas(T_ALIGN) unsigned char m_bytes[T_SIZE];
  bool m_bTaken = false;
};

static_assert(std::is_trivially_destructible<VxObjectRoom<64>>::value,
              "a room must stay usable while its owner's bases are destroyed");
