// CVxEffectsMgr: the engine's plug-in registry. One table of plug-ins and one of codecs, both keyed
// by merged plug-in ID; it creates plug-in instances, parameter objects and codec decoders from
// what was registered. Static members only; initialised and terminated with the lower engine.
//
// The registry has no lock of its own: its tables are written at engine initialisation, by the
// public registration calls and by register callbacks, and read by the creation calls (audio
// thread, bank manager). Once the engine runs, the public registration calls take the engine's
// global lock (which the audio thread holds for its frame), so a table never grows under a reader.
#pragma once

#include "base/VxKeyArray.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "bus/VxPluginTypes.h"

class CVxPBI;
class CVxVPLSrcNode;

class CVxEffectsMgr {
 public:
  // What the table holds for a plug-in that is not a codec.
  struct EffectTypeRecord {
    VxCreatePluginCallback pCreateFunc;
    VxCreateParamCallback pParamObjectCreator;  // may be null
    VxGetDeviceListCallback pDeviceEnumerator;  // may be null
  };

  // Stores the plug-in folder (a '/' appended when it is not empty and lacks one), registers the
  // built-in PCM codec, then every static registration record. VX_InsufficientMemory when the
  // folder cannot be copied (nothing registered); a failing list record is skipped. Allocates.
  static VXRESULT Init(const char* in_szPluginDLLPath);
  // Empties both tables and frees the folder. Always VX_Success.
  static VXRESULT Term();

  // (type AND 15) + company ID × 16 + plug-in ID × 65536, in 32-bit arithmetic. Pure.
  static VxUInt32 GetMergedID(VxPluginType in_eType, VxUInt32 in_ulCompanyID, VxUInt32 in_ulPluginID) {
    return (in_ulPluginID << 16) + ((in_ulCompanyID << 4) | ((VxUInt32)in_eType & 0xF));
  }

  // Whether the merged ID keeps company and plug-in apart: company below 4096 and plug-in below
  // 65536; larger values would overlap another plug-in's key. Pure.
  static bool FitsMergedID(VxUInt32 in_ulCompanyID, VxUInt32 in_ulPluginID) {
    return in_ulCompanyID < 4096 && in_ulPluginID < 65536;
  }

  // VX_InvalidParameter for a company or plug-in ID the merged ID cannot hold (nothing stored).
  // The first registration of a merged ID wins (a second one answers VX_Success and changes
  // nothing). VX_InsufficientMemory when the table cannot grow. Allocates.
  static VXRESULT RegisterPlugin(VxPluginType in_eType, VxUInt32 in_ulCompanyID, VxUInt32 in_ulPluginID,
                                 VxCreatePluginCallback in_pCreateFunc, VxCreateParamCallback in_pCreateParamFunc,
                                 VxGetDeviceListCallback in_pGetDeviceListFunc = nullptr);
  // Registers a codec (type 1) with a copy of the descriptor; both source creators are required
  // (VX_InvalidParameter), and IDs the merged ID can hold, as for RegisterPlugin. First registration wins. Allocates.
  static VXRESULT RegisterCodec(VxUInt32 in_ulCompanyID, VxUInt32 in_ulCodecID, const VxCodecDescriptor& in_descriptor);
  // Registers every record of the list from its head, running each successful record's register
  // callback with a context carrying its merged ID. Always VX_Success. Allocates.
  static VXRESULT RegisterPluginList(VX::PluginRegistration* in_pList);

  // Creates an instance with the lower allocator and reads its info into out_info (whose defaults
  // the caller's constructor set). VX_PluginNotRegistered (code 42), VX_Fail when the record has
  // no create function or it returns null. Allocates in the plug-in category; no lock of its own.
  static VXRESULT Alloc(VxUInt32 in_ulID, VX::IVxPlugin*& out_pPlugin, VxPluginInfo& out_info);
  // Creates the parameter object with the given allocator: VX_Success with null when the plug-in
  // has no create-parameters function; VX_PluginNotRegistered (code 42); VX_Fail when it returns
  // null. Allocates.
  static VXRESULT AllocParams(VX::IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_ulID,
                              VX::IVxPluginParam*& out_pParam);
  // The codec's whole-file / grain decoder; null for an unregistered codec (code 43) or one
  // without that decoder. Allocates.
  static IVxFileCodec* AllocFileCodec(VxUInt32 in_ulCodecID);
  static void FreeFileCodec(VxUInt32 in_ulCodecID, IVxFileCodec* in_pCodec);
  static IVxGrainCodec* AllocGrainCodec(VxUInt32 in_ulCodecID);
  // The voice source of a registered codec for a playback instance: its file-source creator for a
  // streamed file (type 1), its bank-source creator otherwise. Null with code 43 (the codec ID as
  // argument) for an unregistered codec; null when the creator fails. Allocates ("Processing").
  static CVxVPLSrcNode* AllocCodecSrc(CVxPBI* in_pCtx, VxUInt32 in_eSrcType, VxUInt32 in_ulCodecID);
  static void FreeGrainCodec(IVxGrainCodec* in_pCodec);

  // A monitor code: 0 when valid, 44 for a build version outside the accepted range (tested
  // first), 10 when the plug-in reports another type than expected. Pure.
  static VxUInt32 ValidatePluginInfo(VxUInt32 in_ulID, VxPluginType in_eExpectedType, const VxPluginInfo& in_info);

  // Lookups: linear searches, no allocation, no lock.
  static EffectTypeRecord* GetEffectTypeRecord(VxUInt32 in_ulID) { return m_RegisteredFXList.Exists(in_ulID); }
  static const VxCodecDescriptor* GetCodecDescriptor(VxUInt32 in_ulCodecID) {
    return m_RegisteredCodecList.Exists(in_ulCodecID);
  }
  static bool IsPluginRegistered(VxUInt32 in_ulID) {
    return m_RegisteredFXList.Exists(in_ulID) != nullptr || m_RegisteredCodecList.Exists(in_ulID) != nullptr;
  }
  // The stored plug-in folder, or null.
  static const char* GetPluginDLLPath() { return m_szPluginDLLPath; }

 private:
  typedef CVxKeyArray<VxUInt32, EffectTypeRecord> RegisteredFXList;
  typedef CVxKeyArray<VxUInt32, VxCodecDescriptor> RegisteredCodecList;

  static RegisteredFXList m_RegisteredFXList;
  static RegisteredCodecList m_RegisteredCodecList;
  static char* m_szPluginDLLPath;  // owned (category "Object")
};

// The built-in PCM codec: its two source creators, no decoders.
extern const VxCodecDescriptor g_VxCodecPCM;
// The PCM media source node of a voice (category "Processing"); null when it cannot be created.
IVxSoftwareCodec* CreateSrcMediaNodePCM(void* in_pCtx);
