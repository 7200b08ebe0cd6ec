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
