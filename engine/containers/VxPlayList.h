// CVxPlayList: the ordered list of children a random/sequence container chooses from, counted in
// 16-bit positions (the container's selection states and history records count these, not the
// container's child list). Two kinds: a random playlist, which carries a weight per item and never
// holds a child twice (the container refuses it), and a sequence playlist of child IDs, which may.
// Owned by its container (allocated in category 2 by it, freed by Destroy); the item storage lives
// in category 0. Audio or bank thread under the global lock; Add allocates when the array grows,
// nothing else allocates.
#pragma once

#include "base/VxArray.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"

// The weight of an item given none, and the weight a sequence playlist answers for every position.
constexpr VxUInt32 VX_DEFAULT_PLAYLIST_WEIGHT = 50000;

class CVxPlayList {
 public:
  virtual VXRESULT Init() = 0;
  // Frees the items and the playlist itself.
  virtual void Destroy() = 0;
  virtual VxUInt32 Length() const = 0;
  // The child ID at a position below Length().
  virtual VxUniqueID ID(VxUInt32 in_uPosition) const = 0;
  // Appends an item. VX_Fail (nothing changed) when the array cannot grow.
  virtual VXRESULT Add(VxUniqueID in_childID, VxUInt32 in_uWeight) = 0;
  virtual VXRESULT Remove(VxUniqueID in_childID) = 0;
  // Length 0; the storage is kept.
  virtual void RemoveAll() = 0;
  virtual bool Exists(VxUniqueID in_childID) const = 0;
  // The first position holding the child; false when none does.
  virtual bool GetPosition(VxUniqueID in_childID, VxUInt16& out_uPosition) const = 0;
  virtual VxUInt32 GetWeight(VxUInt32 in_uPosition) const = 0;
  virtual void SetWeight(VxUInt32 in_uPosition, VxUInt32 in_uWeight) = 0;

 protected:
  virtual ~CVxPlayList() {}
};

// One item of a random playlist: the child and its weight (never 0).
struct VxPlaylistItem {
  VxUniqueID ulID;
  VxUInt32 weight;
};

class CVxPlayListRandom : public CVxPlayList {
 public:
  // An empty playlist (category 2); null when memory fails.
  static CVxPlayListRandom* Create();
  VXRESULT Init() override { return VX_Success; }
  void Destroy() override;
  VxUInt32 Length() const override { return m_items.Length(); }
  VxUniqueID ID(VxUInt32 in_uPosition) const override { return m_items[in_uPosition].ulID; }
  VXRESULT Add(VxUniqueID in_childID, VxUInt32 in_uWeight) override;
  // Removes every item holding the child. VX_Success.
  VXRESULT Remove(VxUniqueID in_childID) override;
  void RemoveAll() override { m_items.RemoveAll(); }
  bool Exists(VxUniqueID in_childID) const override;
  bool GetPosition(VxUniqueID in_childID, VxUInt16& out_uPosition) const override;
  VxUInt32 GetWeight(VxUInt32 in_uPosition) const override { return m_items[in_uPosition].weight; }
  void SetWeight(VxUInt32 in_uPosition, VxUInt32 in_uWeight) override;
  // The sum of the weights, modulo 2^32 (the selection states and their history records keep
  // 32-bit sums; the choice never walks past the playlist whatever they hold).
  VxUInt32 CalculateTotalWeight() const;

 private:
  CVxPlayListRandom() {}
  ~CVxPlayListRandom() override { m_items.Term(); }
  VxArray<VxPlaylistItem, const VxPlaylistItem&> m_items;
};

class CVxPlayListSequence : public CVxPlayList {
 public:
  // An empty playlist (category 2); null when memory fails.
  static CVxPlayListSequence* Create();
  VXRESULT Init() override { return VX_Success; }
  void Destroy() override;
  VxUInt32 Length() const override { return m_ids.Length(); }
  VxUniqueID ID(VxUInt32 in_uPosition) const override { return m_ids[in_uPosition]; }
  // The weight is not kept.
  VXRESULT Add(VxUniqueID in_childID, VxUInt32 in_uWeight) override;
  // Removes the first position holding the child: VX_Success, or VX_Fail when none does.
  VXRESULT Remove(VxUniqueID in_childID) override;
  void RemoveAll() override { m_ids.RemoveAll(); }
  bool Exists(VxUniqueID in_childID) const override;
  bool GetPosition(VxUniqueID in_childID, VxUInt16& out_uPosition) const override;
  VxUInt32 GetWeight(VxUInt32 /*in_uPosition*/) const override { return VX_DEFAULT_PLAYLIST_WEIGHT; }
  void SetWeight(VxUInt32 /*in_uPosition*/, VxUInt32 /*in_uWeight*/) override {}

 private:
  CVxPlayListSequence() {}
  ~CVxPlayListSequence() override { m_ids.Term(); }
  VxArray<VxUniqueID, VxUniqueID> m_ids;
};
