// The source of a pushed property change: which kind of source (an authored value, an RTPC
// curve, a state group, music automation, ducking), its ID, and the node that pushed it. Also
// keys the per-source contributions of non-additive properties. Plain value type.
#pragma once

#include "base/VxTypes.h"

enum VxParamUpdateSrcType : VxUInt8 {
  VxParamUpdateSrcType_None = 0,
  VxParamUpdateSrcType_Prop = 1,
  VxParamUpdateSrcType_RTPC = 2,
  VxParamUpdateSrcType_State = 3,
  VxParamUpdateSrcType_MusicAutomation = 4,
  VxParamUpdateSrcType_Duck = 5
};

struct VxParamUpdateSrcInfo {
  VxParamUpdateSrcInfo(VxParamUpdateSrcType in_eType, VxUInt32 in_srcID)
      : srcID(in_srcID), eSrcType(in_eType), bIsBus(false), nodeID(VX_INVALID_UNIQUE_ID) {}
  VxParamUpdateSrcInfo(VxUniqueID in_nodeID, bool in_bIsBus, VxParamUpdateSrcType in_eType, VxUInt32 in_srcID)
      : srcID(in_srcID), eSrcType(in_eType), bIsBus(in_bIsBus), nodeID(in_nodeID) {}

  VxUInt32 srcID;  // curve ID, state group ID, ducking bus ID; 0 otherwise
  VxParamUpdateSrcType eSrcType;
  bool bIsBus;        // the node that pushed is a bus
  VxUniqueID nodeID;  // 0: no node (game-sync notifications)
};
