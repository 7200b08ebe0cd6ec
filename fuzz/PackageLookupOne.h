// One untrusted file-package header through the package's lookup table: set up (as the package
// object's own copy, and in place in a buffer of exactly its size, so a read past it is the
// sanitizers' to tell); when accepted, every language of its map chosen by name, every file of
// its tables looked up in every way, and IDs around them. Shared by the package fuzz target and
// the test that replays its corpus.
#pragma once

#include <cstring>
#include <memory>
#include <string>

#include "samples/VxFilePackage.h"
#include "samples/VxFilePackageLUT.h"

namespace vxfuzz {

inline VxUInt32 PackageU32(const VxUInt8* in_p) {
  VxUInt32 v;
  std::memcpy(&v, in_p, 4);
  return v;
}

// Looks every entry of the table at in_uAt up by its own ID and its neighbours'; reads only what
// an accepted header declares, so an accepted lie shows as a read outside the input.
template <class T_ID>
void LookUpTable(const CVxFilePackageLUT& in_lut, const VxUInt8* in_pHeader, VxUInt32 in_uAt, VxUInt32 in_uSize,
                 VxUInt32 in_uCompany, VxUInt32 in_uCodec) {
  if (in_uSize == 0) return;
  const VxUInt32 uCount = PackageU32(in_pHeader + in_uAt);
  const VxUInt32 uEntry = (VxUInt32)sizeof(CVxFilePackageLUT::VxFileEntry<T_ID>);
  for (VxUInt32 i = 0; i < uCount && i < 64; ++i) {
    T_ID id;
    std::memcpy(&id, in_pHeader + in_uAt + 4 + (size_t)i * uEntry, sizeof(id));
    for (const bool bLang : {false, true}) {
      VxFileSystemFlags flags;
      flags.uCompanyID = in_uCompany;
      flags.uCodecID = in_uCodec;
      flags.bIsLanguageSpecific = bLang;
      for (const T_ID probe : {id, (T_ID)(id - 1), (T_ID)(id + 1)}) {
        const auto* e = in_lut.LookupFile(probe, &flags);
        if (e) {
          volatile VxUInt32 sink = e->uFileSize + e->uLanguageID;
          (void)sink;
        }
      }
    }
  }
}

inline void PackageLookupOne(const VxUInt8* in_pData, size_t in_uSize) {
  if (in_uSize > (1u << 20)) return;
  const VxUInt32 uSize = (VxUInt32)in_uSize;
  std::unique_ptr<VxUInt8[]> buf(new VxUInt8[in_uSize ? in_uSize : 1]);
  if (in_uSize) std::memcpy(buf.get(), in_pData, in_uSize);

  CVxFilePackage* pPackage = nullptr;
  const VXRESULT eCreate = CVxFilePackage::Create(buf.get(), uSize, pPackage);
  CVxFilePackageLUT lut;
  const VXRESULT eSetup = lut.Setup(buf.get(), uSize);
  if ((eCreate == VX_Success) != (eSetup == VX_Success)) __builtin_trap();  // one verdict per header
  if (pPackage) pPackage->Destroy();
  if (eSetup != VX_Success) return;

  const VxUInt8* h = buf.get();
  const VxUInt32 uMap = PackageU32(h + 12), uBanks = PackageU32(h + 16), uStm = PackageU32(h + 20),
                 uExt = PackageU32(h + 24);
  const VxUInt32 uMapAt = CVxFilePackageLUT::kHeaderFixedSize, uBanksAt = uMapAt + uMap, uStmAt = uBanksAt + uBanks,
                 uExtAt = uStmAt + uStm;
  std::string names[8];
  VxUInt32 uNames = 0;
  if (uMap != 0)
    for (VxUInt32 i = 0; i < PackageU32(h + uMapAt) && uNames < 8; ++i)
      names[uNames++] = reinterpret_cast<const char*>(h + uMapAt + PackageU32(h + uMapAt + 4 + i * 8));
  names[uNames < 8 ? uNames++ : 7] = "NOT-A-LANGUAGE";
  for (VxUInt32 n = 0; n < uNames; ++n) {
    lut.SetCurLanguage(names[n].c_str());
    LookUpTable<VxUInt32>(lut, h, uBanksAt, uBanks, VXCOMPANYID_CORVANE, VX_CODECID_BANK);
    LookUpTable<VxUInt32>(lut, h, uStmAt, uStm, VXCOMPANYID_CORVANE, 1);
    LookUpTable<VxUInt32>(lut, h, uBanksAt, uBanks, VXCOMPANYID_CORVANE, 1);
    LookUpTable<VxUInt64>(lut, h, uExtAt, uExt, VXCOMPANYID_EXTERNAL_SOURCE, 0);
  }
}

}  // namespace vxfuzz
