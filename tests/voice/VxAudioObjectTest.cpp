// Audio objects: defaults, moving and copying between owners (who frees the metadata and the
// name), metadata lookup and replacement, through a counting plug-in allocator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "bus/IVxPluginMemAlloc.h"
#include "voice/VxAudioObject.h"

namespace {

// Counts its blocks; can be told to refuse.
class CountingAlloc : public VX::IVxPluginMemAlloc {
 public:
  void* Malloc(size_t in_uSize, const char*, VxUInt32) override {
    if (bFail) return nullptr;
    ++allocs;
    return std::malloc(in_uSize);
  }
  void Free(void* p) override {
    if (!p) return;
    ++frees;
    std::free(p);
  }
  void* Malign(size_t in_uSize, VxUInt32, const char* f, VxUInt32 l) override { return Malloc(in_uSize, f, l); }
  void* Realloc(void* p, size_t in_uSize, const char*, VxUInt32) override {
    if (bFail) return nullptr;
    if (!p) ++allocs;
    return std::realloc(p, in_uSize);
  }
  void* ReallocAligned(void* p, size_t in_uSize, VxUInt32, const char* f, VxUInt32 l) override { return Realloc(p, in_uSize, f, l); }
  int allocs = 0, frees = 0;
  bool bFail = false;
};

VxAudioObject::CustomMetadata Meta(VxUInt32 in_plugin, VxUInt32 in_ctx) {
  VxAudioObject::CustomMetadata m;
  m.pluginID = in_plugin;
  m.contextID = in_ctx;
  return m;
}

// An object with two metadata entries and an owned name, both from the allocator.
void Fill(VxAudioObject& io_obj, CountingAlloc& io_alloc) {
  io_obj.arrayMetadata.Init(&io_alloc);
  io_obj.objectName.Init(&io_alloc);
  const VxAudioObject::CustomMetadata m[2] = {Meta(7, 1), Meta(9, 2)};
  io_obj.SetCustomMetadata(m, 2);
  char* pName = static_cast<char*>(io_alloc.Malloc(6, __FILE__, __LINE__));
  std::memcpy(pName, "voice", 6);
  io_obj.objectName.Adopt(pName);
  io_obj.key = 42;
  io_obj.instigatorID = 3;
  io_obj.priority = 80;
  io_obj.cumulativeGain = VxRamp(0.5f, 0.25f);
}

}  // namespace

TEST(VxAudioObject, ADefaultObjectIsInvalidAtUnityWithNothingAttached) {
  VxAudioObject o;
  EXPECT_EQ(~(VxUInt64)0, o.key);
  EXPECT_EQ(VxRamp(1.0f, 1.0f), o.cumulativeGain);
  EXPECT_EQ(0u, o.instigatorID);
  EXPECT_EQ(50u, o.priority);
  EXPECT_TRUE(o.arrayMetadata.IsEmpty());
  EXPECT_EQ(nullptr, o.objectName.Get());
  EXPECT_TRUE(o.arrayMetadata.FindByPluginID(7) == o.arrayMetadata.End());
}

TEST(VxAudioObject, TransferMovesStorageSoThatOnlyTheReceiverFreesIt) {
  CountingAlloc alloc;
  {
    VxAudioObject src, dst;
    Fill(src, alloc);
    const char* pName = src.objectName.Get();
    dst.TransferContents(src);
    EXPECT_EQ(~(VxUInt64)0, dst.key);  // contents only: the key stays
    EXPECT_EQ(3u, dst.instigatorID);
    EXPECT_EQ(80u, dst.priority);
    EXPECT_EQ(VxRamp(0.5f, 0.25f), dst.cumulativeGain);
    ASSERT_EQ(2u, dst.arrayMetadata.Length());
    EXPECT_EQ(9u, dst.arrayMetadata.FindByPluginID(9)->pluginID);
    EXPECT_EQ(2u, dst.arrayMetadata.FindByPluginID(9)->contextID);
    EXPECT_EQ(pName, dst.objectName.Get());
    EXPECT_TRUE(src.arrayMetadata.IsEmpty());
    EXPECT_EQ(nullptr, src.objectName.Get());
    const int frees = alloc.frees;
    src.~VxAudioObject();  // the emptied source frees nothing
    new (&src) VxAudioObject();
    EXPECT_EQ(frees, alloc.frees);
    VxAudioObject whole;
    whole.Transfer(dst);
    EXPECT_EQ(~(VxUInt64)0, whole.key);
  }
  EXPECT_EQ(alloc.allocs, alloc.frees);
}

TEST(VxAudioObject, ACopyOwnsItsMetadataAndOnlyRefersToTheName) {
  CountingAlloc alloc;
  {
    VxAudioObject src;
    Fill(src, alloc);
    {
      VxAudioObject copy;
      copy.arrayMetadata.Init(&alloc);
      copy.key = 5;
      copy.CopyContents(src);
      EXPECT_EQ(5u, copy.key);
      ASSERT_EQ(2u, copy.arrayMetadata.Length());
      EXPECT_NE(src.arrayMetadata.Data(), copy.arrayMetadata.Data());
      EXPECT_EQ(7u, copy.arrayMetadata[0].pluginID);
      EXPECT_EQ(9u, copy.arrayMetadata[1].pluginID);
      EXPECT_EQ(src.objectName.Get(), copy.objectName.Get());
      EXPECT_STREQ("voice", copy.objectName.Get());
      EXPECT_FALSE(copy.objectName.IsOwner());
      copy.ResetState();
      EXPECT_TRUE(copy.arrayMetadata.IsEmpty());
      EXPECT_EQ(nullptr, copy.objectName.Get());
    }
    EXPECT_STREQ("voice", src.objectName.Get());  // the copy did not free the characters
    src.ResetState();  // an owned name survives the frame's reset
    EXPECT_STREQ("voice", src.objectName.Get());
  }
  EXPECT_EQ(alloc.allocs, alloc.frees);
}

TEST(VxAudioObject, SetCustomMetadataReplacesOrKeepsTheArray) {
  CountingAlloc alloc;
  VxAudioObject o;
  o.arrayMetadata.Init(&alloc);
  const VxAudioObject::CustomMetadata m[3] = {Meta(1, 0), Meta(2, 0), Meta(2, 5)};
  o.SetCustomMetadata(m, 3);
  ASSERT_EQ(3u, o.arrayMetadata.Length());
  EXPECT_EQ(0u, o.arrayMetadata.FindByPluginID(2)->contextID);  // the first of that plug-in
  alloc.bFail = true;
  const VxAudioObject::CustomMetadata more[5] = {};
  o.SetCustomMetadata(more, 5);  // cannot grow: unchanged
  ASSERT_EQ(3u, o.arrayMetadata.Length());
  EXPECT_EQ(1u, o.arrayMetadata[0].pluginID);
  alloc.bFail = false;
  o.SetCustomMetadata(nullptr, 0);
  EXPECT_TRUE(o.arrayMetadata.IsEmpty());
}

namespace {
// Every field of an audio object a frame hands on, with where its storage comes from.
void ExpectSameObject(const VxAudioObject& in_a, const VxAudioObject& in_b) {
  EXPECT_EQ(in_a.key, in_b.key);
  const VxAudioObject::Positioning& a = in_a.positioning;
  const VxAudioObject::Positioning& b = in_b.positioning;
  EXPECT_EQ(a.threeD.xform.Position().X, b.threeD.xform.Position().X);
  EXPECT_EQ(a.threeD.xform.Position().Y, b.threeD.xform.Position().Y);
  EXPECT_EQ(a.threeD.xform.Position().Z, b.threeD.xform.Position().Z);
  EXPECT_EQ(a.threeD.xform.OrientationFront().Z, b.threeD.xform.OrientationFront().Z);
  EXPECT_EQ(a.threeD.xform.OrientationTop().Y, b.threeD.xform.OrientationTop().Y);
  EXPECT_EQ(a.threeD.spread, b.threeD.spread);
  EXPECT_EQ(a.threeD.focus, b.threeD.focus);
  EXPECT_EQ(a.behavioral.center, b.behavioral.center);
  EXPECT_EQ(a.behavioral.panX, b.behavioral.panX);
  EXPECT_EQ(a.behavioral.panY, b.behavioral.panY);
  EXPECT_EQ(a.behavioral.panZ, b.behavioral.panZ);
  EXPECT_EQ(a.behavioral.spatMix, b.behavioral.spatMix);
  EXPECT_EQ(a.behavioral.spatMode, b.behavioral.spatMode);
  EXPECT_EQ(a.behavioral.panType, b.behavioral.panType);
  EXPECT_EQ(a.behavioral.bHeightSpread, b.behavioral.bHeightSpread);
  EXPECT_EQ(in_a.cumulativeGain, in_b.cumulativeGain);
  EXPECT_EQ(in_a.instigatorID, in_b.instigatorID);
  EXPECT_EQ(in_a.priority, in_b.priority);
  EXPECT_EQ(in_a.arrayMetadata.Length(), in_b.arrayMetadata.Length());
  EXPECT_EQ(in_a.arrayMetadata.Data() == nullptr, in_b.arrayMetadata.Data() == nullptr);
  EXPECT_EQ(in_a.arrayMetadata.GetAllocator(), in_b.arrayMetadata.GetAllocator());
  EXPECT_EQ(in_a.objectName.Get(), in_b.objectName.Get());
  EXPECT_EQ(in_a.objectName.IsOwner(), in_b.objectName.IsOwner());
  EXPECT_EQ(in_a.objectName.GetAllocator(), in_b.objectName.GetAllocator());
}
}  // namespace

// A voice's object made afresh in place is the object the frame got before: the last frame's
// reset, the frame's allocator, then a copy of a fresh object with the voice's instigator and
// priority. From a used object (moved, gained, metadata and an owned name) and from a reset one.
TEST(VxAudioObject, ResetContentsGivesWhatACopyOfAFreshObjectGave) {
  for (bool bUsed : {true, false}) {
    SCOPED_TRACE(bUsed ? "used object" : "reset object");
    CountingAlloc oldAlloc, newAlloc, frameAlloc;
    VxAudioObject viaCopy, inPlace;
    Fill(viaCopy, oldAlloc);
    Fill(inPlace, newAlloc);
    for (VxAudioObject* p : {&viaCopy, &inPlace}) {
      p->positioning.threeD.xform.Set(1.0, 2.0, 3.0, 0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f);
      p->positioning.threeD.spread = 40.0f;
      p->positioning.behavioral.spatMode = Vx3DSpatialization_PositionAndOrientation;
      p->positioning.behavioral.panX = -0.5f;
      if (!bUsed) p->ResetState();
    }
    VxAudioObject fresh;
    fresh.instigatorID = 1234;
    fresh.priority = 77;
    viaCopy.ResetState();
    viaCopy.arrayMetadata.Init(&frameAlloc);
    viaCopy.CopyContents(fresh);
    inPlace.ResetContents(1234, 77, &frameAlloc);
    ExpectSameObject(viaCopy, inPlace);
    EXPECT_EQ(oldAlloc.frees, newAlloc.frees);  // the same storage went
    EXPECT_EQ(0, frameAlloc.allocs);
    EXPECT_EQ(1234u, inPlace.instigatorID);
    EXPECT_EQ(42u, inPlace.key);
  }
}
