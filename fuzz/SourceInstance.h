// The playback instance of a file source in the fuzz harnesses: source and file 9, its media in
// memory (the bytes given) or streamed (the scripted stream manager's file 9), looping as asked.
#pragma once

#include "playback/VxPBI.h"

namespace vxfuzz {

inline void SetUpSourceInstance(CVxPBI& io_pbi, VxUInt32 in_uPluginID, bool in_bMemory, VxUInt8* in_pMedia,
                                VxUInt32 in_uSize, VxUInt16 in_uLoops) {
  VxSrcTypeInfo info;
  info.sourceID = 9;
  info.fileID = 9;
  info.pluginID = in_uPluginID;
  info.SetType(in_bMemory ? SrcTypeMemory : SrcTypeFile);
  io_pbi.SetSrcTypeInfo(info);
  if (in_bMemory) {
    io_pbi.GetMediaRef().pData = in_pMedia;
    io_pbi.GetMediaRef().uSize = in_uSize;
  }
  io_pbi.SetLooping(in_uLoops);
}

}  // namespace vxfuzz
