// The contract between the engine and its plug-ins: plug-in types and the merged ID that keys
// them, the information record a plug-in reports, the base plug-in and parameter interfaces (in
// virtual-table order, which plug-ins rely on), the codec descriptor and the static registration
// record through which each built-in plug-in announces itself at load time.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "stream/VxStreamTypes.h"  // VXCOMPANYID_CORVANE, the company of every built-in plug-in

namespace VX {
class IVxGlobalPluginContext;
class IVxPluginMemAlloc;
}  // namespace VX
enum VxGlobalCallbackLocation : VxUInt32;

// What a plug-in is (one byte; the low four bits go into the merged ID).
enum VxPluginType : VxUInt8 {
  VxPluginTypeNone = 0,  // never valid for a registration
  VxPluginTypeCodec = 1,
  VxPluginTypeSource = 2,
  VxPluginTypeEffect = 3,
  VxPluginTypeSink = 7,
  VxPluginTypeMetadata = 9,
};


// Build versions the engine accepts from a plug-in (inclusive); built-in plug-ins report the last.
constexpr VxUInt32 VX_PLUGIN_BUILD_VERSION_MIN = 0x7E601;
constexpr VxUInt32 VX_PLUGIN_BUILD_VERSION = 0x7E701;

// What a plug-in says about itself in GetPluginInfo; the constructor sets the defaults.
struct VxPluginInfo {
  VxPluginInfo()
      : eType(VxPluginTypeNone),
        uBuildVersion(0),
        bIsInPlace(true),
        bChangesRate(false),
        bUnusedFlag(false),
        bProcessesObjects(false),
        bDeviceOnly(false),
        bAcceptsObjectConfig(true),
        bAppliesObjectGain(false) {}

  VxPluginType eType;
  VxUInt32 uBuildVersion;
  bool bIsInPlace;
  bool bChangesRate;
  bool bUnusedFlag;
  bool bProcessesObjects;
  bool bDeviceOnly;
  bool bAcceptsObjectConfig;
  bool bAppliesObjectGain;
};

namespace VX {

// Base of every plug-in instance. A plug-in never frees itself with the global heap: Term
// destroys it through the allocator it was created with.
class IVxPlugin {
 public:
  virtual ~IVxPlugin() {}
  virtual VXRESULT Term(IVxPluginMemAlloc* in_pAllocator) = 0;
  virtual VXRESULT Reset() = 0;
  virtual VXRESULT GetPluginInfo(VxPluginInfo& out_rPluginInfo) = 0;
  virtual bool SupportMediaRelocation() const { return false; }
  virtual VXRESULT RelocateMedia(VxUInt8* /*in_pNewMedia*/, VxUInt8* /*in_pOldMedia*/) { return VX_NotImplemented; }
};

// A plug-in's parameter object; the parameter block layout is the plug-in's own.
class IVxPluginParam {
 public:
  virtual ~IVxPluginParam() {}
  virtual VXRESULT SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) = 0;
  virtual IVxPluginParam* Clone(IVxPluginMemAlloc* in_pAllocator) = 0;
  // A block size of 0 sets the plug-in's defaults.
  virtual VXRESULT Init(IVxPluginMemAlloc* in_pAllocator, const void* in_pParamsBlock, VxUInt32 in_uBlockSize) = 0;
  virtual VXRESULT Term(IVxPluginMemAlloc* in_pAllocator) = 0;
  virtual VXRESULT SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) = 0;
};

}  // namespace VX

// One output device a device-list function describes (the engine only passes the array through).
struct VxDeviceDescription;
// The voice source node a codec creates (a pipeline node of the voice).
class IVxSoftwareCodec;

// Decodes whole media at bank load.
class IVxFileCodec {
 public:
  virtual ~IVxFileCodec() {}
  virtual VXRESULT DecodeFile(VxUInt8* in_pDst, VxUInt32 in_uDstCapacity, VxUInt8* in_pSrc, VxUInt32 in_uSrcSize,
                              VxUInt32& out_uSize) = 0;
};

struct VxAudioBuffer;

// Decodes media grain by grain for a source plug-in.
class IVxGrainCodec {
 public:
  virtual ~IVxGrainCodec() {}
  virtual VXRESULT Init(VxUInt8* in_pData, VxUInt32 in_uSize) = 0;
  virtual VXRESULT GetBuffer(VxAudioBuffer& io_buffer) = 0;
  virtual void ReleaseBuffer() = 0;
  virtual VXRESULT SeekTo(VxUInt32 in_uFrame) = 0;
  virtual void Term() = 0;
};

// Factory signatures of the registration record and the registry.
typedef VX::IVxPlugin* (*VxCreatePluginCallback)(VX::IVxPluginMemAlloc* in_pAllocator);
typedef VX::IVxPluginParam* (*VxCreateParamCallback)(VX::IVxPluginMemAlloc* in_pAllocator);
typedef VXRESULT (*VxGetDeviceListCallback)(VxUInt32& io_maxNumDevices, VxDeviceDescription* out_deviceDescriptions);
typedef void (*VxPluginRegisterCallback)(VX::IVxGlobalPluginContext* in_pContext, VxGlobalCallbackLocation in_eLocation,
                                         void* in_pCookie);
// The two source creators take the voice's playback instance (untyped).
typedef IVxSoftwareCodec* (*VxCreateFileSourceCallback)(void* in_pCtx);
typedef IVxSoftwareCodec* (*VxCreateBankSourceCallback)(void* in_pCtx);
typedef IVxFileCodec* (*VxCreateFileCodecCallback)();
typedef IVxGrainCodec* (*VxCreateGrainCodecCallback)();

// The four creators of one codec; the decoders may be null.
struct VxCodecDescriptor {
  VxCreateFileSourceCallback pFileSrcCreateFunc;  // voice source for a streamed file
  VxCreateBankSourceCallback pBankSrcCreateFunc;  // voice source for media in memory
  VxCreateFileCodecCallback pFileDecoderCreator;  // whole-file decoder
  VxCreateGrainCodecCallback pGrainDecoderCreator;
};

namespace VX {

class PluginRegistration;

}  // namespace VX

// Head of the static registration list: the most recently constructed record. Null before any
// static initialiser runs; records are never unlinked.
extern VX::PluginRegistration* g_pVXPluginList;

namespace VX {

// A static registration record: a global object of the plug-in's own unit. Construction links it
// at the head of g_pVXPluginList, so the list runs from the last constructed record to the first.
// Static initialisation only (one thread, before any engine call).
class PluginRegistration {
 public:
  // A plug-in record.
  PluginRegistration(VxPluginType in_eType, VxUInt32 in_ulCompanyID, VxUInt32 in_ulPluginID,
                     VxCreatePluginCallback in_pCreateFunc, VxCreateParamCallback in_pCreateParamFunc,
                     VxPluginRegisterCallback in_pRegisterCallback = nullptr, void* in_pRegisterCallbackCookie = nullptr)
      : m_eType(in_eType),
        m_ulCompanyID(in_ulCompanyID),
        m_ulPluginID(in_ulPluginID),
        m_pCreateFunc(in_pCreateFunc),
        m_pCreateParamFunc(in_pCreateParamFunc),
        m_pFileSrcCreateFunc(nullptr),
        m_pBankSrcCreateFunc(nullptr),
        m_pRegisterCallback(in_pRegisterCallback),
        m_pRegisterCallbackCookie(in_pRegisterCallbackCookie),
        m_pGetDeviceListFunc(nullptr),
        m_CodecDescriptor{nullptr, nullptr, nullptr, nullptr} {
    m_pNext = g_pVXPluginList;
    g_pVXPluginList = this;
  }
  // A codec record.
  PluginRegistration(VxUInt32 in_ulCompanyID, VxUInt32 in_ulCodecID, const VxCodecDescriptor& in_descriptor)
      : m_eType(VxPluginTypeCodec),
        m_ulCompanyID(in_ulCompanyID),
        m_ulPluginID(in_ulCodecID),
        m_pCreateFunc(nullptr),
        m_pCreateParamFunc(nullptr),
        m_pFileSrcCreateFunc(in_descriptor.pFileSrcCreateFunc),
        m_pBankSrcCreateFunc(in_descriptor.pBankSrcCreateFunc),
        m_pRegisterCallback(nullptr),
        m_pRegisterCallbackCookie(nullptr),
        m_pGetDeviceListFunc(nullptr),
        m_CodecDescriptor(in_descriptor) {
    m_pNext = g_pVXPluginList;
    g_pVXPluginList = this;
  }

  PluginRegistration* m_pNext;
  VxPluginType m_eType;
  VxUInt32 m_ulCompanyID;
  VxUInt32 m_ulPluginID;
  VxCreatePluginCallback m_pCreateFunc;
  VxCreateParamCallback m_pCreateParamFunc;
  VxCreateFileSourceCallback m_pFileSrcCreateFunc;  // kept in the record, never read
  VxCreateBankSourceCallback m_pBankSrcCreateFunc;  // kept in the record, never read
  VxPluginRegisterCallback m_pRegisterCallback;
  void* m_pRegisterCallbackCookie;
  VxGetDeviceListCallback m_pGetDeviceListFunc;
  VxCodecDescriptor m_CodecDescriptor;
};

}  // namespace VX
