/*
 * Checks that a confetti object starts all its particle bursts and that the newest confetti is the
 * one used by the result screen's hook. Confetti builds a small object tree in code, and the tests
 * then play it directly or through FlowSdk::PlayConfetti. PlayCount is static and carries over, so
 * it is compared with an earlier reading rather than with a fixed number.
 */
#include "game/story/ConfettiControl.h"

#include <gtest/gtest.h>

#include "game/core/UIManager.h"
#include "game/story/StoryRegistration.h"
#include "platform/engine/Object.h"
#include "platform/particles.h"
#include "tests/game/core/CoreFixture.h"

namespace cradle::test {
namespace {

class ConfettiTest : public CoreFixture {
 protected:
  ConfettiTest() {
    eng::RegisterParticleComponents();
    RegisterStoryComponents();
  }
  /// A confetti with two bursts, the second one hidden.
  ConfettiControl& Confetti(const char* name) {
    eng::Object& root = *world.CreateObject(name);
    for (int i = 0; i < 2; ++i) {
      eng::Object& burst = *world.CreateObject("Burst", &root.transform());
      eng::ParticleSystem& system = *burst.AddComponent<eng::ParticleSystem>();
      // With automatic start off, a burst found playing can only have been started by Play.
      system.playOnAwake = false;
      // Play has to activate this child as well as start it.
      if (i == 1) burst.SetActive(false);
    }
    // Added last, when the bursts already exist as children.
    return *root.AddComponent<ConfettiControl>();
  }
};

TEST_F(ConfettiTest, PlayStartsEveryChildIncludingHiddenOnes) {
  ConfettiControl& confetti = Confetti("Confetti");
  Step();
  confetti.Play();
  for (int i = 0; i < 2; ++i) {
    eng::Object& burst = confetti.transform().Child(i)->object();
    EXPECT_TRUE(burst.activeSelf()) << i;
    EXPECT_TRUE(burst.GetComponent<eng::ParticleSystem>()->isPlaying()) << i;
  }
}

TEST_F(ConfettiTest, AnOlderConfettiGoingAwayKeepsTheNewerOneCurrent) {
  ConfettiControl& older = Confetti("Older");
  ConfettiControl& newer = Confetti("Newer");
  Step();
  ASSERT_EQ(ConfettiControl::Instance.Get(), &newer);
  world.Destroy(&older.object());
  Step();
  // Removing the older confetti must not clear an instance that has moved on to the newer one.
  EXPECT_EQ(ConfettiControl::Instance.Get(), &newer);

  // The result screen's hook plays whichever is current.
  const int before = ConfettiControl::PlayCount;
  ASSERT_TRUE(FlowSdk::PlayConfetti);
  FlowSdk::PlayConfetti();
  EXPECT_EQ(ConfettiControl::PlayCount, before + 1);
  EXPECT_TRUE(newer.transform().Child(0)->object().GetComponent<eng::ParticleSystem>()->isPlaying());

  world.Destroy(&newer.object());
  Step();
  EXPECT_EQ(ConfettiControl::Instance.Get(), nullptr);
  FlowSdk::PlayConfetti();  // nothing current: nothing plays, nothing breaks
  EXPECT_EQ(ConfettiControl::PlayCount, before + 1);
}

}  // namespace
}  // namespace cradle::test
