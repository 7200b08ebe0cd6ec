// The plain records that cross the stream manager's boundary: file-system flags and open requests
// that callers and low-level I/O hooks exchange, the descriptor of an open file, and the profiling
// records of devices and streams that the monitor copies into its items. None owns memory.
#pragma once

#include "base/VxPlatform.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"

// Stream priorities.
constexpr VxInt8 VX_MIN_PRIORITY = 0;
constexpr VxInt8 VX_MAX_PRIORITY = 100;
constexpr VxInt8 VX_DEFAULT_PRIORITY = 50;

// Company IDs of VxFileSystemFlags.
constexpr VxUInt32 VXCOMPANYID_CORVANE = 0;         // the engine's own files
constexpr VxUInt32 VXCOMPANYID_EXTERNAL_SOURCE = 1;  // external-source media

// Codec IDs that file-location code tests (the complete list belongs to the integration).
constexpr VxUInt32 VX_CODECID_BANK = 0;
constexpr VxUInt32 VX_CODECID_FILE_PACKAGE = 11;
constexpr VxUInt32 VX_CODECID_PROFILERCAPTURE = 14;
constexpr VxUInt32 VX_CODECID_ANALYSISFILE = 15;
constexpr VxUInt32 VX_CODECID_MEMORYMGR_DUMP = 21;
constexpr VxUInt32 VX_CODECID_BANK_EVENT = 30;
constexpr VxUInt32 VX_CODECID_BANK_BUS = 31;

namespace VX {
// True for the codec IDs of banks (bank, bank event, bank bus).
inline bool IsBankCodecID(VxUInt32 in_codecID) {
  return in_codecID == VX_CODECID_BANK || in_codecID == VX_CODECID_BANK_EVENT || in_codecID == VX_CODECID_BANK_BUS;
}

// Replaces the copy of a name that io_pszCopy owns (null: none) by a copy of in_pszName in the
// "Streaming" category; a null name leaves none. Allocates (memory-manager heap lock);
// VX_InsufficientMemory, with no copy left, when memory fails.
VXRESULT ReplaceStreamingString(char*& io_pszCopy, const char* in_pszName);
}  // namespace VX

enum VxOpenMode : VxUInt32 {
  VX_OpenModeRead = 0,            // an existing file, for reading
  VX_OpenModeWrite = 1,           // create or truncate, for writing
  VX_OpenModeWriteOverwrite = 2,  // create or truncate, for writing (hooks may allow reading back)
  VX_OpenModeReadWrite = 3,
};

// Origin of a stream's SetPosition offset.
enum VxMoveMethod : VxUInt32 {
  VX_MoveBegin = 0,
  VX_MoveCurrent = 1,
  VX_MoveEnd = 2,
};

// How a file is to be found and what it is; copied by value.
struct VxFileSystemFlags {
  VxUInt32 uCompanyID;
  VxUInt32 uCodecID;
  VxUInt32 uCustomParamSize;  // 0 when there is no custom parameter
  void* pCustomParam;         // borrowed; null when none
  bool bIsLanguageSpecific;   // the file lives in the current language's folder
  bool bIsAutomaticStream;    // set by the stream manager on its own copy
  VxUInt32 uCacheID;          // VX_INVALID_FILE_ID when the file's blocks are not cached
  VxUInt32 uReserved;         // 0; not read
  VxUInt32 uDirectoryHash;    // picks a media subfolder in the generated layout

  VxFileSystemFlags()
      : uCompanyID(0),
        uCodecID(0),
        uCustomParamSize(0),
        pCustomParam(nullptr),
        bIsLanguageSpecific(false),
        bIsAutomaticStream(false),
        uCacheID(VX_INVALID_FILE_ID),
        uReserved(0),
        uDirectoryHash(0) {}

  // Leaves bIsAutomaticStream to the stream manager, which sets it on its own copy; it is
  // cleared here all the same so that no copy ever carries an indeterminate flag.
  VxFileSystemFlags(VxUInt32 in_uCompanyID, VxUInt32 in_uCodecID, VxUInt32 in_uCustomParamSize, void* in_pCustomParam,
                    bool in_bIsLanguageSpecific, VxUInt32 in_uCacheID = VX_INVALID_FILE_ID)
      : uCompanyID(in_uCompanyID),
        uCodecID(in_uCodecID),
        uCustomParamSize(in_uCustomParamSize),
        pCustomParam(in_pCustomParam),
        bIsLanguageSpecific(in_bIsLanguageSpecific),
        bIsAutomaticStream(false),
        uCacheID(in_uCacheID),
        uReserved(0),
        uDirectoryHash(0) {}
};

// A request to open one file, named either by name or by ID (never both).
struct VxFileOpenData {
  const VxOSChar* pszFileName;  // borrowed; null when the file is named by ID
  VxFileID fileID;              // VX_INVALID_FILE_ID when the file is named by name
  VxFileSystemFlags* pFlags;    // borrowed; may be null in a request
  VxOpenMode eOpenMode;

  VxFileOpenData() : pszFileName(nullptr), fileID(VX_INVALID_FILE_ID), pFlags(nullptr), eOpenMode(VX_OpenModeRead) {}
  VxFileOpenData(const VxOSChar* in_pszFileName, VxOpenMode in_eOpenMode = VX_OpenModeRead,
                 VxFileSystemFlags* in_pFlags = nullptr)
      : pszFileName(in_pszFileName), fileID(VX_INVALID_FILE_ID), pFlags(in_pFlags), eOpenMode(in_eOpenMode) {}
  VxFileOpenData(VxFileID in_fileID, VxOpenMode in_eOpenMode, VxFileSystemFlags* in_pFlags)
      : pszFileName(nullptr), fileID(in_fileID), pFlags(in_pFlags), eOpenMode(in_eOpenMode) {}
  VxFileOpenData(VxFileID in_fileID, VxFileSystemFlags* in_pFlags = nullptr)
      : pszFileName(nullptr), fileID(in_fileID), pFlags(in_pFlags), eOpenMode(VX_OpenModeRead) {}

  // Exactly one of a name and a valid ID.
  bool IsValid() const { return (pszFileName != nullptr) != (fileID != VX_INVALID_FILE_ID); }
};

// The hook's own handle of an open file: a pointer-sized value, all bits set when no file is open.
typedef VxUIntPtr VxFileHandle;
constexpr VxFileHandle VX_INVALID_FILE_HANDLE = VxFileHandle(-1);

// One open file: created and owned by the low-level hook, lent to the stream manager until Close.
struct VxFileDesc {
  VxInt64 iFileSize;     // bytes
  VxUInt64 uStartBlock;  // where the file's data starts in the opened file, in low-level blocks
  VxFileHandle hFile;    // VX_INVALID_FILE_HANDLE when no file is open
  VxDeviceID deviceID;   // the device whose hook opened the file

  VxFileDesc() : iFileSize(0), uStartBlock(0), hFile(VX_INVALID_FILE_HANDLE), deviceID(VX_INVALID_DEVICE_ID) {}
};

// An asynchronous open in progress: owned by the stream manager, lent to the hook until its
// callback. SetStreamName allocates in the "Streaming" category.
struct VxAsyncFileOpenData;
typedef void (*VxFileOpenCallback)(VxAsyncFileOpenData* in_pOpenInfo, VXRESULT in_eResult);

struct VxAsyncFileOpenData : public VxFileOpenData {
  VxFileOpenCallback pCallback;  // the stream manager's completion function
  void* pCookie;                 // the stream manager's own
  VxFileDesc* pFileDesc;         // null on entry; set by the hook before a successful callback
  void* pCustomData;             // free for the hook
  char* pszStreamName;           // owned copy, null when none

  VxAsyncFileOpenData() : pCallback(nullptr), pCookie(nullptr), pFileDesc(nullptr), pCustomData(nullptr), pszStreamName(nullptr) {}
  ~VxAsyncFileOpenData();
  VxAsyncFileOpenData(const VxAsyncFileOpenData&) = delete;
  VxAsyncFileOpenData& operator=(const VxAsyncFileOpenData&) = delete;

  // Replaces the display name by a copy (null leaves none); VX_InsufficientMemory when the copy
  // cannot be allocated. Allocates.
  VXRESULT SetStreamName(const char* in_pszName);
  const char* GetStreamName() const { return pszStreamName; }
};

// Given with each transfer: how urgent it is.
struct VxIoHeuristics {
  VxReal32 fDeadline;  // ms before the stream runs dry
  VxInt8 priority;     // VX_MIN_PRIORITY..VX_MAX_PRIORITY
};

// One transfer; lives inside the stream manager's transfer object until its callback returns.
struct VxAsyncIOTransferInfo;
typedef void (*VxIOCallback)(VxAsyncIOTransferInfo* in_pTransferInfo, VXRESULT in_eResult);

struct VxAsyncIOTransferInfo {
  VxUInt64 uFilePosition;   // absolute byte position in the opened file (start block included)
  VxUInt32 uBufferSize;     // bytes available at pBuffer
  VxUInt32 uRequestedSize;  // bytes to move, never more than uBufferSize
  void* pBuffer;
  VxIOCallback pCallback;
  void* pCookie;    // the stream manager's own
  void* pUserData;  // free for the hook
};

// Status of a standard stream.
enum VxStmStatus : VxUInt32 {
  VX_StmStatusIdle = 0,
  VX_StmStatusCompleted = 1,
  VX_StmStatusPending = 2,
  VX_StmStatusCancelled = 3,
  VX_StmStatusError = 4,
};

// The stream manager's own settings: nothing that it reads.
struct VxStreamMgrSettings {};

// One device's settings; defaults from VX::StreamMgr::GetDefaultDeviceSettings.
struct VxDeviceSettings {
  void* pIOMemory;                       // caller's I/O memory, null: the device allocates it
  VxUInt32 uIOMemorySize;                // bytes of I/O memory; 0: none
  VxUInt32 uIOMemoryAlignment;           // alignment of I/O memory blocks
  VxUInt32 uIOMemoryAttributes;          // memory-ID bits added to the "Streaming I/O" category
  VxUInt32 uGranularity;                 // size of one transfer and one buffer; not 0
  VxThreadProperties threadProperties;   // of the device's I/O thread
  VxReal32 fTargetAutoStmBufferLength;   // ms of buffering automatic streams aim at
  VxUInt32 uMaxConcurrentIO;             // 1..1024 transfers in flight
  bool bUseStreamCache;                  // keep released blocks as a cache
  VxUInt32 uMaxCachePinnedBytes;         // the most I/O memory bytes that pinned files may hold
};

// How an automatic stream should buffer.
struct VxAutoStmHeuristics {
  VxReal32 fThroughput;    // expected consumption, bytes per ms
  VxUInt32 uLoopStart;     // bytes
  VxUInt32 uLoopEnd;       // bytes; 0: no loop
  VxUInt8 uMinNumBuffers;  // 0 means 1
  VxInt8 priority;
};

// Optional buffer constraints of an automatic stream; 0 fields set no constraint.
struct VxAutoStmBufSettings {
  VxUInt32 uBufferSize;     // exact size of every buffer
  VxUInt32 uMinBufferSize;  // smallest buffer
  VxUInt32 uBlockSize;      // every buffer a multiple of it
};

// What GetInfo of a stream gives.
struct VxStreamInfo {
  VxDeviceID deviceID;  // VX_INVALID_DEVICE_ID before the stream has a device
  const char* pszName;  // null when unnamed
  VxUInt64 uSize;       // 0 while not open
  bool bIsOpen;
  bool bIsLanguageSpecific;
};

// Profiling records: their layout is part of the monitor's wire format, so it is fixed (4-byte
// packing: 64-bit fields sit on 4-byte boundaries).
#pragma pack(push, 4)

// A device's description, filled by its hook.
struct VxDeviceDesc {
  VxDeviceID deviceID;
  bool bCanWrite;
  bool bCanRead;
  VxUtf16 szDeviceName[16];  // zero-terminated; longer names are cut to 15 units
  VxUInt32 uStringSize;      // units of the name including the terminator

  VxDeviceDesc() : deviceID(VX_INVALID_DEVICE_ID), bCanWrite(false), bCanRead(false), szDeviceName(), uStringSize(0) {}
};

// A device's figures for one profiling period.
struct VxDeviceData {
  VxDeviceID deviceID;
  VxUInt32 uTotalBytes;                 // I/O memory managed
  VxUInt32 uUsedBytes;                  // bytes of blocks taken from the pool
  VxUInt32 uAllocCount;                 // blocks handed out
  VxUInt32 uFreeCount;                  // blocks whose last reference was released
  VxUInt32 uPeakUsedBytes;              // peak of used bytes minus cached free bytes
  VxUInt32 uCachedFreeBytes;            // released blocks held as cache
  VxUInt32 uGranularity;
  VxUInt32 uNumActiveStreams;
  VxUInt32 uBytesThisInterval;
  VxUInt32 uLowLevelBytesThisInterval;
  VxReal32 fAvgCacheEfficiency;         // percent, 0 to 100
  VxUInt32 uLowLevelRequestsCompleted;
  VxUInt32 uLowLevelRequestsCancelled;
  VxUInt32 uTransfersInFlight;
  VxUInt32 uHookData;                   // what the hook's GetDeviceData returns
  VxUInt32 uCachePinnedBytes;

  VxDeviceData()
      : deviceID(VX_INVALID_DEVICE_ID),
        uTotalBytes(0),
        uUsedBytes(0),
        uAllocCount(0),
        uFreeCount(0),
        uPeakUsedBytes(0),
        uCachedFreeBytes(0),
        uGranularity(0),
        uNumActiveStreams(0),
        uBytesThisInterval(0),
        uLowLevelBytesThisInterval(0),
        fAvgCacheEfficiency(0.0f),
        uLowLevelRequestsCompleted(0),
        uLowLevelRequestsCancelled(0),
        uTransfersInFlight(0),
        uHookData(0),
        uCachePinnedBytes(0) {}
};

// Identity and name of one stream.
struct VxStreamRecord {
  VxUInt32 uStreamID;
  VxDeviceID deviceID;
  VxUtf16 szStreamName[64];  // zero-terminated
  VxUInt32 uStringSize;      // units of the name including the terminator; 0 without a name
  VxUInt64 uFileSize;
  bool bIsAutoStream;
  bool bIsCachingStream;

  VxStreamRecord()
      : uStreamID(0), deviceID(VX_INVALID_DEVICE_ID), szStreamName(), uStringSize(0), uFileSize(0),
        bIsAutoStream(false), bIsCachingStream(false) {}
};

// A stream's figures for one profiling period.
struct VxStreamData {
  VxUInt32 uStreamID;
  VxInt32 uPriority;
  VxUInt64 uFilePosition;             // the client position
  VxUInt32 uTargetBufferingSize;      // automatic streams; 0 for standard streams
  VxUInt32 uVirtualBufferingSize;     // bytes buffered or in flight
  VxUInt32 uBufferedSize;             // bytes buffered and not yet granted to the client
  VxUInt32 uNumBytesTransfered;       // since the previous profile
  VxUInt32 uNumBytesTransferedLowLevel;  // of those, from the low-level I/O
  VxUInt32 uMemoryReferenced;         // I/O memory held by the stream's buffers
  VxReal32 fEstimatedThroughput;      // bytes per millisecond
  bool bActive;                       // transferred data during the period

  VxStreamData()
      : uStreamID(0),
        uPriority(0),
        uFilePosition(0),
        uTargetBufferingSize(0),
        uVirtualBufferingSize(0),
        uBufferedSize(0),
        uNumBytesTransfered(0),
        uNumBytesTransferedLowLevel(0),
        uMemoryReferenced(0),
        fEstimatedThroughput(0.0f),
        bActive(false) {}
};

#pragma pack(pop)

static_assert(sizeof(VxDeviceDesc) == 44, "device description layout");
static_assert(sizeof(VxDeviceData) == 68, "device data layout");
static_assert(sizeof(VxStreamRecord) == 152, "stream record layout");
static_assert(sizeof(VxStreamData) == 48, "stream data layout");
