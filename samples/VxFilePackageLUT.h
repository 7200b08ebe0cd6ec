// CVxFilePackageLUT: the lookup table of a file package, one file that holds many banks,
// streamed media and external-source files found by ID. It reads the package header in place
// (nothing is copied, the caller keeps the header alive), knows the current language and finds a
// file's entry by ID and language. No allocation, no lock; lookups are binary searches.
#pragma once

#include <cstddef>

#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "stream/VxStreamTypes.h"

class CVxFilePackageLUT {
 public:
  static constexpr VxUInt16 VX_INVALID_LANGUAGE_ID = 0;  // an entry that belongs to no language
  static constexpr VxUInt32 kHeaderFixedSize = 28;       // seven words before the tables

  // One file of a table. The header packs entries back to back after a 32-bit count, so neither
  // the table nor the 64-bit IDs are aligned: the record is packed and its members are read
  // through unaligned loads. The three middle words belong to the package reader (where the
  // file's data lies in the package).
#pragma pack(push, 1)
  template <class T_FILEID>
  struct VxFileEntry {
    T_FILEID fileID;
    VxUInt32 uBlockSize;
    VxUInt32 uFileSize;
    VxUInt32 uStartBlock;
    VxUInt32 uLanguageID;
  };
#pragma pack(pop)
  static_assert(sizeof(VxFileEntry<VxUInt32>) == 20, "bank and streamed entries are 20 bytes");
  static_assert(sizeof(VxFileEntry<VxUInt64>) == 24, "external-source entries are 24 bytes");

  CVxFilePackageLUT();
  virtual ~CVxFilePackageLUT();

  // Points the table into the header of in_uHeaderSize bytes at in_pData (borrowed: it must outlive
  // the table). VX_Fail, with the table left empty, when the header cannot hold what it declares:
  // its four table sizes (summed without wrapping), a table's count of entries, a language name
  // and its terminator; or when its word at offset 8 is 0.
  VXRESULT Setup(VxUInt8* in_pData, VxUInt32 in_uHeaderSize);

  // Sets the language of language-specific lookups by name (case of A to Z ignored). Null, or a
  // package without a language map, selects no language. A name the map does not hold selects no
  // language; that is an error (VX_InvalidLanguage) only when the map offers a choice of two or
  // more languages.
  VXRESULT SetCurLanguage(const char* in_pszLanguage);
  VxUInt16 CurLanguageID() const { return m_curLangID; }

  // The entry of a bank, a streamed file (company 0) or an external source (company 1, 64-bit
  // IDs), in the current language when the flags say the file is language-specific, else in no
  // language; null when the package does not hold it. Flags of the wrong company, or none, are
  // reported through the assert hook and find nothing. The entry points into the header.
  const VxFileEntry<VxUInt32>* LookupFile(VxUInt32 in_fileID, const VxFileSystemFlags* in_pFlags) const;
  const VxFileEntry<VxUInt64>* LookupFile(VxUInt64 in_fileID, const VxFileSystemFlags* in_pFlags) const;

  // The bank ID of a file name: the engine's ID of the name without its extension, so "Init.bnk"
  // and "INIT" give the same ID. 0 for null.
  static VxUInt32 GetSoundBankID(const char* in_pszBankName);
  // The 64-bit FNV-1 hash of the name lower-cased (A to Z only); the name is left as it is.
  static VxUInt64 GetExternalID(const char* in_pszExternalName);

  // In-place helpers: cut at the last '.', if any; turn A to Z into a to z (every other byte, above
  // 127 included, stays), up to the terminator (_MakeLower) or over in_uSize bytes (_MakeLowerA).
  static void RemoveFileExtension(char* io_pstring);
  static void _MakeLower(char* io_pString);
  static void _MakeLowerA(char* io_pString, size_t in_uSize);

 private:
  static VxUInt32 ReadU32(const VxUInt8* in_p);
  // A table as it lies in the header: a 32-bit count, then the entries; null when there is none.
  static VxUInt32 NumFiles(const VxUInt8* in_pTable) { return in_pTable ? ReadU32(in_pTable) : 0; }
  template <class T_FILEID>
  static const VxFileEntry<T_FILEID>* LookupInTable(const VxUInt8* in_pTable, T_FILEID in_fileID, VxUInt32 in_uLangID);
  VxUInt32 LanguageIDOf(const char* in_pszLanguage) const;
  void Clear();

  VxUInt16 m_curLangID;
  const VxUInt8* m_pLangMap;        // borrowed, into the header; null when none
  const VxUInt8* m_pSoundBanks;     // borrowed, into the header; null when none
  const VxUInt8* m_pStmFiles;       // borrowed, into the header; null when none
  const VxUInt8* m_pExternals;      // borrowed, into the header; null when none
};
