/*
 * Cuts a byte stream into frames and hands out pointers into its own receive buffer instead of
 * copies. Receive appends behind the bytes held from the last call, dispatches the complete frames
 * in order and moves the unfinished rest to the front. Init must supply the buffer first, and
 * OnPeerConnected must run for a new peer so that its bytes are not joined to the old stream. A
 * payload pointer holds only during HandleFrame, because the buffer is then shifted, refilled or
 * replaced.
 */
#include "comm/VxFrameReceiver.h"

#include <cstring>

#include "memory/VxMemoryMgr.h"

namespace VX {
namespace Comm {

namespace {
constexpr VxMemID kBufferMemId = VxMemID_Profiler;
}

FrameReceiver::~FrameReceiver() {
  if (m_pBuffer) VX::MemoryMgr::Free(kBufferMemId, m_pBuffer);
}

bool FrameReceiver::Init() { return m_pBuffer || Grow(kInitialBufferSize); }

void FrameReceiver::Term() {
  if (m_pBuffer) VX::MemoryMgr::Free(kBufferMemId, m_pBuffer);
  m_pBuffer = nullptr;
  m_uSize = 0;
  OnPeerConnected();
}

void FrameReceiver::OnPeerConnected() {
  m_uHeld = 0;
  m_uDiscardLeft = 0;
  m_bMessageProcessed = false;
}

// Only the held bytes move over, so the caller sets m_uHeld before growing; if the allocation
// fails, the old buffer stays in use.
bool FrameReceiver::Grow(VxUInt32 in_uSize) {
  VxUInt8* p = static_cast<VxUInt8*>(VX::MemoryMgr::Malloc(kBufferMemId, in_uSize));
  if (!p) return false;
  if (m_pBuffer) {
    std::memcpy(p, m_pBuffer, m_uHeld);
    VX::MemoryMgr::Free(kBufferMemId, m_pBuffer);
  }
  m_pBuffer = p;
  m_uSize = in_uSize;
  return true;
}

bool FrameReceiver::Receive(IFrameSource& io_source, IFrameHandler& io_handler) {
  if (!m_pBuffer) return Fail();
  for (;;) {
    if (m_uDiscardLeft > 0) {
      // The rest of a frame that had no room: read what is there and forget it.
      const VxUInt32 want = m_uDiscardLeft < m_uSize ? static_cast<VxUInt32>(m_uDiscardLeft) : m_uSize;
      const int n = io_source.Recv(m_pBuffer, want);
      if (n <= 0) return Fail();
      m_uDiscardLeft -= static_cast<VxUInt32>(n);
      if (m_uDiscardLeft > 0 || io_source.PollNow() <= 0) return true;
      continue;
    }

    const int n = io_source.Recv(m_pBuffer + m_uHeld, m_uSize - m_uHeld);
    if (n <= 0) return Fail();
    const VxUInt32 total = m_uHeld + static_cast<VxUInt32>(n);
    bool bMorePending = false;
    bool bPollFailed = false;
    // Only a filled buffer suggests that more is waiting. A failed poll is reported after the
    // frames already received have been handled.
    if (total == m_uSize) {
      const int poll = io_source.PollNow();
      bPollFailed = poll < 0;
      bMorePending = poll > 0;
    }

    VxUInt32 pos = 0;
    VxUInt64 incomplete = 0;  // the whole size of a frame that is not all here, when known
    while (total - pos > 4) {
      VxUInt32 len;
      std::memcpy(&len, m_pBuffer + pos, 4);
      const VxUInt64 frame = 4ull + len;
      if (len > kMaxFrameSize) return Fail();
      if (frame > total - pos) {
        incomplete = frame;
        break;
      }
      if (!io_handler.HandleFrame(m_pBuffer + pos + 4, len)) return Fail();
      m_bMessageProcessed = true;
      pos += static_cast<VxUInt32>(frame);
    }
    if (total - pos == 4 && pos < total) {
      // Exactly a length and nothing after it: an empty frame is complete, a longer one waits.
      VxUInt32 len;
      std::memcpy(&len, m_pBuffer + pos, 4);
      if (len > kMaxFrameSize) return Fail();
      if (len == 0) {
        if (!io_handler.HandleFrame(m_pBuffer + pos + 4, 0)) return Fail();
        m_bMessageProcessed = true;
        pos += 4;
      } else {
        incomplete = 4ull + len;
      }
    }

    const VxUInt32 left = total - pos;
    if (incomplete > m_uSize) {
      // With the first 16384-byte buffer a 16380-byte payload just fits beside its length; one of
      // 16381 needs 16385 bytes and is refused.
      if (!m_bMessageProcessed) return Fail();  // a first frame this large is a broken peer
      std::memmove(m_pBuffer, m_pBuffer + pos, left);
      m_uHeld = left;
      if (!Grow(static_cast<VxUInt32>(incomplete))) {
        // With 100 bytes of a 20004-byte frame already here, 19904 are left to skip.
        m_uDiscardLeft = incomplete - left;
        m_uHeld = 0;
      }
    } else {
      std::memmove(m_pBuffer, m_pBuffer + pos, left);
      m_uHeld = left;
    }
    if (bPollFailed) return Fail();
    if (!(bMorePending && (m_uHeld > 0 || m_uDiscardLeft > 0))) return true;
  }
}

}  // namespace Comm
}  // namespace VX
