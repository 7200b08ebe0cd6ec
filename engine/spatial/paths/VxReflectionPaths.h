// CVxReflectionPaths: the reflection paths found for one emitter position or one portal path
// record in the current frame, in the order the validation found them. Grows in category 11;
// written by one spatial-audio task, read after it.
#pragma once

#include "base/VxArray.h"
#include "base/VxAssert.h"
#include "spatial/paths/VxSoundPath.h"

class CVxReflectionPaths {
 public:
  typedef VxArray<VxReflectionPath, const VxReflectionPath&, VxArrayAllocatorNoAlign<VxMemID_SpatialAudioPaths>> PathArray;

  ~CVxReflectionPaths() { m_paths.Term(); }

  // A copy appended; false when memory fails. Paths are told apart by their IDs: two with one ID
  // would be one image source heard twice.
  bool Add(const VxReflectionPath& in_path) {
    if (!m_paths.AddLast(in_path)) return false;
    const VxUInt32 j = m_paths.Length() - 1;
    for (VxUInt32 i = 0; i < m_paths.Length(); ++i) VX_ASSERT(i == j || (*this)[i].PathID() != (*this)[j].PathID());
    (void)j;
    return true;
  }
  VxUInt32 Length() const { return m_paths.Length(); }
  const VxReflectionPath& operator[](VxUInt32 i) const { return m_paths[i]; }
  void RemoveAll() { m_paths.RemoveAll(); }
  void Reset() { m_paths.RemoveAll(); }
  void Term() { m_paths.Term(); }

 private:
  PathArray m_paths;
};
