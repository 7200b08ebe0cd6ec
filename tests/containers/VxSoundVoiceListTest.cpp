// A sound's list of its voices: newest first, and a voice leaves it at once from any place.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "containers/VxSound.h"
#include "playback/VxBehavioralCtx.h"
#include "support/ScopedMemoryMgr.h"

using namespace vxtest;

namespace {

// A context that borrows nothing: only its place in the sound's list matters here.
class Voice : public CVxBehavioralCtx {
 public:
  Voice() : CVxBehavioralCtx(nullptr, nullptr) {}
};

std::vector<CVxBehavioralCtx*> Listed(const CVxSoundBase& in_sound) {
  std::vector<CVxBehavioralCtx*> v;
  for (CVxBehavioralCtx* p = in_sound.FirstPBI(); p; p = p->pNextLightItem) v.push_back(p);
  return v;
}

}  // namespace

// Five voices leave in the orders of the table (head, tail, middle, mixed); after each removal
// the list holds the others newest first, whoever they are next to; a voice removed twice or never
// added changes nothing.
TEST(SoundVoiceList, AVoiceLeavesFromAnyPlaceAndTheOthersKeepTheirOrder) {
  ScopedMemoryMgr mem;
  const std::vector<std::vector<int>> orders = {{4, 3, 2, 1, 0}, {0, 1, 2, 3, 4}, {2, 1, 3, 0, 4}, {1, 3, 4, 0, 2}};
  for (const std::vector<int>& order : orders) {
    CVxSound* pSound = CVxSound::Create(300);
    ASSERT_NE(nullptr, pSound);
    std::vector<std::unique_ptr<Voice>> voices;
    for (int i = 0; i < 5; ++i) {
      voices.emplace_back(new Voice());
      pSound->AddPBI(voices.back().get());
    }
    Voice stranger;
    std::vector<CVxBehavioralCtx*> expected;
    for (int i = 4; i >= 0; --i) expected.push_back(voices[i].get());
    ASSERT_EQ(expected, Listed(*pSound));
    for (int k : order) {
      pSound->RemovePBI(voices[k].get());
      expected.erase(std::find(expected.begin(), expected.end(), voices[k].get()));
      EXPECT_EQ(expected, Listed(*pSound)) << k;
      pSound->RemovePBI(voices[k].get());  // gone already
      pSound->RemovePBI(&stranger);
      EXPECT_EQ(expected, Listed(*pSound)) << k;
      EXPECT_EQ(expected.size(), pSound->NumPBI());
    }
    pSound->Release();
  }
}
