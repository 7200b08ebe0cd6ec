// CVxReflectionPaths: the reflection paths found for one emitter position or one portal path
// record in the current frame, in the order the validation found them. Grows in category 11;
// written by one spatial-audio task, read after it.
#pragma once

#include "base/VxArray.h"
#include "spatial/paths/VxSoundPath.h"

class CVxReflectionPaths {
 public:
  typedef VxArray<VxReflectionPath, const VxReflectionPath&, VxArrayAllocatorNoAlign<VxMemID_SpatialAudioPaths>> PathArray;

  ~CVxReflectionPaths() { m_paths.Term(); }

  // A copy appended; false when memory fails.
  bool Add(const VxReflectionPath& in_path) { return m_paths.AddLast(in_path) != nullptr; }
  VxUInt32 Length() const { return m_paths.Length(); }
  const VxReflectionPath& operator[](VxUInt32 i) const { return m_paths[i]; }
  void RemoveAll() { m_paths.RemoveAll(); }
  void Term() { m_paths.Term(); }

 private:
  PathArray m_paths;
};
