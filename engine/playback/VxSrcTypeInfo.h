// VxSrcTypeInfo: the description of a sound's source as its playback instance gives it to the
// voice: which media (source ID), where it comes from (streamed file, memory, plug-in) and how the
// file is named and cached. Plain value type.
#pragma once

#include "base/VxTypes.h"
#include "stream/VxStreamTypes.h"

struct VxSrcTypeInfo {
  VxUInt32 sourceID = 0;      // the media ID monitor messages and media lookups use
  VxFileID fileID = VX_INVALID_FILE_ID;
  VxUInt32 uInMemoryMediaSize = 0;
  VxUInt16 uFlags = 0;        // see the bits below
  const char* pszFilename = nullptr;  // borrowed; when the file is named by a string
  VxUInt32 pluginID = 0;      // upper 16 bits: the codec

  static constexpr VxUInt16 kLanguageSpecific = 0x1;
  static constexpr VxUInt16 kPrefetched = 0x2;
  static constexpr VxUInt16 kExternal = 0x100;
  static constexpr VxUInt16 kFilenameString = 0x200;
  static constexpr VxUInt16 kNotCacheable = 0x800;

  // Bits 2..6.
  VxUInt32 GetType() const { return (uFlags >> 2) & 0x1F; }
  void SetType(VxUInt32 in_eType) { uFlags = (VxUInt16)((uFlags & ~0x7Cu) | ((in_eType & 0x1F) << 2)); }
  VxFileID GetFileID() const { return fileID; }
  VxUInt32 GetCacheID() const {
    return (uFlags & (kExternal | kNotCacheable)) ? VX_INVALID_FILE_ID : fileID;
  }
  const char* GetFilename() const { return pszFilename; }
  bool UseFilenameString() const { return (uFlags & kFilenameString) != 0 && pszFilename != nullptr; }
  bool IsLanguageSpecific() const { return (uFlags & kLanguageSpecific) != 0; }
  bool IsExternal() const { return (uFlags & kExternal) != 0; }
  bool IsZeroLatency() const { return (uFlags & kPrefetched) != 0; }
};
