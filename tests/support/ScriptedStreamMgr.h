// A stream manager whose automatic streams serve buffers of the sizes a test chooses, from
// files it holds by ID (or from the memory a memory stream is made over), at once and in file
// order: buffer k of a stream is sizes[k] bytes (the last size repeats), cut at the end of the
// file, where the stream answers VX_NoMoreData. A size of 0 in the list answers VX_NoDataReady
// once (nothing buffered yet). Every SetPosition and heuristics change is recorded. Creating the
// manager makes it the current one. No test framework needed; one thread.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "stream/IVxStreamMgr.h"
#include "support/NullStreamMgr.h"

namespace vxtest {

class ScriptedStreamMgr : public NullStreamMgr {
 public:
  class Stream : public VX::IVxAutoStream {
   public:
    Stream(ScriptedStreamMgr& in_mgr, const VxUInt8* in_pData, VxUInt64 in_uSize, const VxAutoStmHeuristics& in_h)
        : heuristics(in_h), m_mgr(in_mgr), m_pData(in_pData), m_uSize(in_uSize) {}
    void Destroy() override { destroyed = true; }
    void GetInfo(VxStreamInfo&) override {}
    VxFileDesc* GetFileDescriptor() override { return nullptr; }
    void GetHeuristics(VxAutoStmHeuristics& out_h) override { out_h = heuristics; }
    VXRESULT SetHeuristics(const VxAutoStmHeuristics& in_h) override {
      heuristics = in_h;
      heuristicsLog.push_back(in_h);
      return VX_Success;
    }
    VXRESULT SetMinimalBufferSize(VxUInt32 in_u) override {
      minBufferSize = in_u;
      return VX_Success;
    }
    VXRESULT SetStreamName(const char*) override { return VX_Success; }
    VxUInt32 GetBlockSize() override { return 1; }
    VXRESULT QueryBufferingStatus(VxUInt32& out_u) override {
      out_u = (VxUInt32)(m_uSize - m_uPos);
      return m_uPos >= m_uSize ? VX_NoMoreData : VX_DataReady;
    }
    VxUInt32 GetNominalBuffering() override { return 0; }
    VXRESULT Start() override {
      ++starts;
      return VX_Success;
    }
    VXRESULT Stop() override {
      ++stops;
      return VX_Success;
    }
    VxUInt64 GetPosition(bool* out_pbEnd) override {
      if (out_pbEnd) *out_pbEnd = m_uPos >= m_uSize;
      return m_uPos;
    }
    VXRESULT SetPosition(VxInt64 in_iOffset, VxMoveMethod in_eMethod) override {
      if (in_eMethod != VX_MoveBegin || in_iOffset < 0 || (VxUInt64)in_iOffset > m_uSize) return VX_Fail;
      m_uPos = (VxUInt64)in_iOffset;
      positions.push_back((VxUInt32)in_iOffset);
      return VX_Success;
    }
    VXRESULT GetBuffer(void*& out_p, VxUInt32& out_size, bool) override {
      out_p = nullptr;
      out_size = 0;
      if (held) return VX_Fail;  // the source must release a buffer before asking for the next
      const std::vector<VxUInt32>& sizes = m_mgr.bufferSizes;
      VxUInt32 want = sizes.empty() ? 4096 : sizes[m_uServed < sizes.size() ? m_uServed : sizes.size() - 1];
      ++m_uServed;
      if (want == 0) return VX_NoDataReady;
      if (m_uPos >= m_uSize) return VX_NoMoreData;
      if (m_uPos + want > m_uSize) want = (VxUInt32)(m_uSize - m_uPos);
      out_p = const_cast<VxUInt8*>(m_pData + m_uPos);
      out_size = want;
      servedAt.push_back((VxUInt32)m_uPos);
      m_uPos += want;
      held = true;
      return m_uPos >= m_uSize ? VX_NoMoreData : VX_DataReady;
    }
    VXRESULT ReleaseBuffer() override {
      if (!held) return VX_Fail;
      held = false;
      ++releases;
      return VX_Success;
    }

    VxAutoStmHeuristics heuristics;
    std::vector<VxAutoStmHeuristics> heuristicsLog;
    std::vector<VxUInt32> positions;  // every SetPosition
    std::vector<VxUInt32> servedAt;   // file offset of every buffer served
    VxUInt32 minBufferSize = 0;
    int starts = 0, stops = 0, releases = 0;
    bool held = false;
    bool destroyed = false;

   private:
    ScriptedStreamMgr& m_mgr;
    const VxUInt8* m_pData;
    VxUInt64 m_uSize;
    VxUInt64 m_uPos = 0;
    size_t m_uServed = 0;
  };

  VXRESULT CreateAuto(const VxFileOpenData& in_open, const VxAutoStmHeuristics& in_h, VxAutoStmBufSettings*,
                      VX::IVxAutoStream*& out_p, bool, bool) override {
    out_p = nullptr;
    auto it = files.find(in_open.fileID);
    if (it == files.end()) return VX_FileNotFound;
    streams.emplace_back(new Stream(*this, it->second.data(), it->second.size(), in_h));
    out_p = streams.back().get();
    return VX_Success;
  }
  VXRESULT CreateAuto(void* in_p, VxUInt64 in_size, const VxAutoStmHeuristics& in_h, VX::IVxAutoStream*& out_p) override {
    streams.emplace_back(new Stream(*this, static_cast<const VxUInt8*>(in_p), in_size, in_h));
    out_p = streams.back().get();
    return VX_Success;
  }
  Stream* Last() const { return streams.empty() ? nullptr : streams.back().get(); }

  std::map<VxFileID, std::vector<VxUInt8>> files;
  std::vector<VxUInt32> bufferSizes;  // sizes of the buffers served, in order; the last repeats
  std::vector<std::unique_ptr<Stream>> streams;
};

}  // namespace vxtest
