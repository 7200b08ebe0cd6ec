#include "samples/VxFilePackageLUT.h"

#include <cstring>

#include "base/VxAssert.h"
#include "base/VxHash.h"

namespace {

constexpr VxUInt32 kLangEntrySize = 8;  // name offset, language ID

inline unsigned char LowerAZ(unsigned char in_c) { return (in_c >= 'A' && in_c <= 'Z') ? (unsigned char)(in_c + 32) : in_c; }

// Byte-order comparison of the lower-cased (A to Z) in_pszName with the stored lower-case name.
int CompareLowered(const char* in_pszName, const char* in_pszStored) {
  const unsigned char* a = reinterpret_cast<const unsigned char*>(in_pszName);
  const unsigned char* b = reinterpret_cast<const unsigned char*>(in_pszStored);
  for (;; ++a, ++b) {
    const unsigned char ca = LowerAZ(*a);
    if (ca != *b) return ca < *b ? -1 : 1;
    if (ca == 0) return 0;
  }
}

// Whether a table of in_uSize bytes holds its count and that many entries of in_uEntrySize.
bool TableFits(VxUInt32 in_uSize, VxUInt32 in_uEntrySize, VxUInt32 in_uCount) {
  return in_uSize >= 4 && 4 + (VxUInt64)in_uCount * in_uEntrySize <= in_uSize;
}

}  // namespace

CVxFilePackageLUT::CVxFilePackageLUT()
    : m_curLangID(VX_INVALID_LANGUAGE_ID), m_pLangMap(nullptr), m_pSoundBanks(nullptr), m_pStmFiles(nullptr), m_pExternals(nullptr) {}

CVxFilePackageLUT::~CVxFilePackageLUT() {}

VxUInt32 CVxFilePackageLUT::ReadU32(const VxUInt8* in_p) {
  VxUInt32 u;
  std::memcpy(&u, in_p, sizeof(u));  // the header is little-endian, as every target of the engine
  return u;
}

void CVxFilePackageLUT::Clear() {
  m_pLangMap = m_pSoundBanks = m_pStmFiles = m_pExternals = nullptr;
}

VXRESULT CVxFilePackageLUT::Setup(VxUInt8* in_pData, VxUInt32 in_uHeaderSize) {
  Clear();
  if (!in_pData || in_uHeaderSize < kHeaderFixedSize) return VX_Fail;
  const VxUInt32 uLangMapSize = ReadU32(in_pData + 12);
  const VxUInt32 uSoundBanksSize = ReadU32(in_pData + 16);
  const VxUInt32 uStmFilesSize = ReadU32(in_pData + 20);
  const VxUInt32 uExternalsSize = ReadU32(in_pData + 24);
  // Summed in 64 bits: four 32-bit sizes must not wrap round to something that seems to fit.
  const VxUInt64 uDeclared = (VxUInt64)kHeaderFixedSize + uLangMapSize + uSoundBanksSize + uStmFilesSize + uExternalsSize;
  if (in_uHeaderSize < uDeclared || ReadU32(in_pData + 8) == 0) return VX_Fail;

  const VxUInt8* pLangMap = in_pData + kHeaderFixedSize;
  const VxUInt8* pSoundBanks = pLangMap + uLangMapSize;
  const VxUInt8* pStmFiles = pSoundBanks + uSoundBanksSize;
  const VxUInt8* pExternals = pStmFiles + uStmFilesSize;

  // Each table holds its count and its entries; a table of size 0 is absent.
  const struct {
    const VxUInt8* pTable;
    VxUInt32 uSize, uEntrySize;
  } tables[] = {{pLangMap, uLangMapSize, kLangEntrySize},
                {pSoundBanks, uSoundBanksSize, (VxUInt32)sizeof(VxFileEntry<VxUInt32>)},
                {pStmFiles, uStmFilesSize, (VxUInt32)sizeof(VxFileEntry<VxUInt32>)},
                {pExternals, uExternalsSize, (VxUInt32)sizeof(VxFileEntry<VxUInt64>)}};
  for (const auto& t : tables)
    if (t.uSize != 0 && (t.uSize < 4 || !TableFits(t.uSize, t.uEntrySize, ReadU32(t.pTable)))) return VX_Fail;

  // Every language name, terminator included, lies inside the map.
  if (uLangMapSize != 0) {
    const VxUInt32 uLangs = ReadU32(pLangMap);
    for (VxUInt32 i = 0; i < uLangs; ++i) {
      const VxUInt32 uOffset = ReadU32(pLangMap + 4 + i * kLangEntrySize);
      if (uOffset >= uLangMapSize || !std::memchr(pLangMap + uOffset, 0, uLangMapSize - uOffset)) return VX_Fail;
    }
  }

  m_pLangMap = uLangMapSize ? pLangMap : nullptr;
  m_pSoundBanks = uSoundBanksSize ? pSoundBanks : nullptr;
  m_pStmFiles = uStmFilesSize ? pStmFiles : nullptr;
  m_pExternals = uExternalsSize ? pExternals : nullptr;
  return VX_Success;
}

VxUInt32 CVxFilePackageLUT::LanguageIDOf(const char* in_pszLanguage) const {
  VxInt64 low = 0, high = (VxInt64)NumFiles(m_pLangMap) - 1;
  while (low <= high) {
    const VxInt64 mid = low + (high - low) / 2;
    const VxUInt8* pEntry = m_pLangMap + 4 + mid * kLangEntrySize;
    const int iCmp = CompareLowered(in_pszLanguage, reinterpret_cast<const char*>(m_pLangMap + ReadU32(pEntry)));
    if (iCmp == 0) return ReadU32(pEntry + 4);
    if (iCmp < 0)
      high = mid - 1;
    else
      low = mid + 1;
  }
  return VX_INVALID_LANGUAGE_ID;
}

VXRESULT CVxFilePackageLUT::SetCurLanguage(const char* in_pszLanguage) {
  m_curLangID = VX_INVALID_LANGUAGE_ID;
  if (!m_pLangMap || !in_pszLanguage) return VX_Success;
  const VxUInt32 uLangID = LanguageIDOf(in_pszLanguage);
  // A package with one language (or none) plays its files whatever the game's language is.
  if ((uLangID & 0xFFFF) != VX_INVALID_LANGUAGE_ID || NumFiles(m_pLangMap) < 2) {
    m_curLangID = (VxUInt16)(uLangID & 0xFFFF);
    return VX_Success;
  }
  return VX_InvalidLanguage;
}

template <class T_FILEID>
const CVxFilePackageLUT::VxFileEntry<T_FILEID>* CVxFilePackageLUT::LookupInTable(const VxUInt8* in_pTable, T_FILEID in_fileID,
                                                                                  VxUInt32 in_uLangID) {
  const VxUInt32 uCount = NumFiles(in_pTable);
  VX_ASSERT(uCount > 0);
  if (uCount == 0) return nullptr;
  const VxFileEntry<T_FILEID>* pEntries = reinterpret_cast<const VxFileEntry<T_FILEID>*>(in_pTable + 4);
  VxInt64 low = 0, high = (VxInt64)uCount - 1;
  while (low <= high) {
    const VxInt64 mid = low + (high - low) / 2;
    const VxFileEntry<T_FILEID>& e = pEntries[mid];
    const T_FILEID id = e.fileID;  // unaligned load of the packed member
    const VxUInt32 uLang = e.uLanguageID;
    if (id == in_fileID && uLang == in_uLangID) return &e;
    if (id > in_fileID || (id == in_fileID && uLang > in_uLangID))
      high = mid - 1;
    else
      low = mid + 1;
  }
  return nullptr;
}

const CVxFilePackageLUT::VxFileEntry<VxUInt32>* CVxFilePackageLUT::LookupFile(VxUInt32 in_fileID,
                                                                              const VxFileSystemFlags* in_pFlags) const {
  if (!in_pFlags || in_pFlags->uCompanyID != VXCOMPANYID_CORVANE) {
    VX_ASSERT(!"in_pFlags && in_pFlags->uCompanyID == VXCOMPANYID_CORVANE");
    return nullptr;
  }
  const VxUInt32 uLang = in_pFlags->bIsLanguageSpecific ? m_curLangID : VX_INVALID_LANGUAGE_ID;
  // A package without a bank table keeps its banks with the streamed files.
  if (VX::IsBankCodecID(in_pFlags->uCodecID) && NumFiles(m_pSoundBanks) > 0)
    return LookupInTable<VxUInt32>(m_pSoundBanks, in_fileID, uLang);
  if (NumFiles(m_pStmFiles) > 0) return LookupInTable<VxUInt32>(m_pStmFiles, in_fileID, uLang);
  return nullptr;
}

const CVxFilePackageLUT::VxFileEntry<VxUInt64>* CVxFilePackageLUT::LookupFile(VxUInt64 in_fileID,
                                                                              const VxFileSystemFlags* in_pFlags) const {
  if (!in_pFlags) {
    VX_ASSERT(!"in_pFlags");
    return nullptr;
  }
  if (in_pFlags->uCompanyID != VXCOMPANYID_EXTERNAL_SOURCE || NumFiles(m_pExternals) == 0) return nullptr;
  const VxUInt32 uLang = in_pFlags->bIsLanguageSpecific ? m_curLangID : VX_INVALID_LANGUAGE_ID;
  return LookupInTable<VxUInt64>(m_pExternals, in_fileID, uLang);
}

VxUInt32 CVxFilePackageLUT::GetSoundBankID(const char* in_pszBankName) {
  if (!in_pszBankName) return 0;
  // The engine's name ID of the text before the last '.', hashed in place rather than on a copy
  // so that no name is too long.
  const char* pDot = std::strrchr(in_pszBankName, '.');
  const size_t uLen = pDot ? (size_t)(pDot - in_pszBankName) : std::strlen(in_pszBankName);
  VxUInt32 uHash = VX::Hash32::kOffsetBasis;
  for (size_t i = 0; i < uLen; ++i) {
    uHash *= VX::Hash32::kPrime;
    uHash ^= LowerAZ((unsigned char)in_pszBankName[i]);
  }
  return uHash;
}

VxUInt64 CVxFilePackageLUT::GetExternalID(const char* in_pszExternalName) {
  if (!in_pszExternalName) return 0;
  VxUInt64 uHash = VX::Hash64::kOffsetBasis;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(in_pszExternalName); *p; ++p) {
    uHash *= VX::Hash64::kPrime;
    uHash ^= LowerAZ(*p);
  }
  return uHash;
}

void CVxFilePackageLUT::RemoveFileExtension(char* io_pstring) {
  if (!io_pstring) return;
  char* pDot = std::strrchr(io_pstring, '.');
  if (pDot) *pDot = 0;
}

void CVxFilePackageLUT::_MakeLower(char* io_pString) {
  if (!io_pString) return;
  for (char* p = io_pString; *p; ++p) *p = (char)LowerAZ((unsigned char)*p);
}

void CVxFilePackageLUT::_MakeLowerA(char* io_pString, size_t in_uSize) {
  if (!io_pString) return;
  for (size_t i = 0; i < in_uSize; ++i) io_pString[i] = (char)LowerAZ((unsigned char)io_pString[i]);
}
