/*
 * Puts the bucket, the castle spot and the shovel through small object trees built by hand, then
 * reads back their renderers, particles and getters. A prop gets its child renderer or object
 * through public fields before the call under test, because nothing else wires them here. Where a
 * fill runs over time the test steps the world past its duration; where a change should be
 * immediate it checks with at most a couple of frames in between.
 */
#include "game/activities/sandbox/SandboxProps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/render.h"
#include "tests/game/activities/ActivityFixture.h"

namespace cradle::test {
namespace {

class SandboxPropsTest : public ActivityFixture {};

TEST_F(SandboxPropsTest, TheBucketFillIsClampedAndDrawnOnlyAboveATenth) {
  struct Case {
    float ratio;
    float expectedFill;
    bool drawn;
  } cases[] = {
      {0.5f, 0.5f, true}, {1.7f, 1.0f, true}, {-0.3f, 0.0f, false}, {0.1f, 0.1f, false}, {0.12f, 0.12f, true},
      {std::numeric_limits<float>::quiet_NaN(), 0.0f, false},
  };
  eng::Object* bucketObject = world.CreateObject("Bucket");
  auto* bucket = bucketObject->AddComponent<S::Bucket>();
  eng::Object* fill = world.CreateObject("Fill", &bucketObject->transform());
  fill->transform().SetLocalScale({1, 0, 1});
  auto* renderer = fill->AddComponent<eng::MeshRenderer>();
  bucket->sandFill = renderer;
  // One bucket serves all the cases, so a fill starts from the level the previous one left. The
  // ratio is held to 0..1: 1.7 ends at 1, while -0.3 and NaN end at 0. The renderer is on only
  // above 0.1, so 0.1 itself stays hidden and 0.12 shows.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ratio);
    bucket->SetSandFillRatio(c.ratio, 0.1f);
    StepSeconds(0.2f);
    EXPECT_FLOAT_EQ(bucket->currentFill(), c.expectedFill);
    EXPECT_EQ(renderer->Enabled(), c.drawn);
  }
}

TEST_F(SandboxPropsTest, ANewFillReplacesTheRunningOneAndAZeroTimeEmptiesAtOnce) {
  eng::Object* bucketObject = world.CreateObject("Bucket");
  auto* bucket = bucketObject->AddComponent<S::Bucket>();
  eng::Object* fill = world.CreateObject("Fill", &bucketObject->transform());
  auto* renderer = fill->AddComponent<eng::MeshRenderer>();
  bucket->sandFill = renderer;
  // A one-second fill, interrupted after 0.3 s. The later one-second step gives it time to finish
  // if it were still running.
  bucket->SetSandFillRatio(1, 1);
  StepSeconds(0.3f);
  bucket->SetSandFillRatio(0, 0);
  Step(2);
  EXPECT_FLOAT_EQ(bucket->currentFill(), 0.0f);
  EXPECT_FALSE(renderer->Enabled());
  StepSeconds(1);
  EXPECT_FLOAT_EQ(bucket->currentFill(), 0.0f) << "the killed fill must not finish later";
}

TEST_F(SandboxPropsTest, ABucketWithoutFillStillCountsItsSand) {
  auto* bucket = world.CreateObject("Bucket")->AddComponent<S::Bucket>();
  bucket->SetSandFillRatio(0.5f, 0.1f);
  // No frame is stepped between the two calls: without a renderer the new value is readable at
  // once, so 0.5 + 0.5 gives 1.
  bucket->SetSandFillRatio(bucket->currentFill() + 0.5f, 0.1f);
  EXPECT_FLOAT_EQ(bucket->currentFill(), 1.0f);
}

TEST_F(SandboxPropsTest, APlacedSpotKeepsItsHintHidden) {
  eng::Object* spot = world.CreateObject("Spot");
  auto* target = spot->AddComponent<S::CastlePlaceTarget>();
  auto* hint = world.CreateObject("Hint", &spot->transform())->AddComponent<eng::MeshRenderer>();
  auto* piece = world.CreateObject("Piece", &spot->transform())->AddComponent<eng::MeshRenderer>();
  piece->SetEnabled(false);
  hint->SetEnabled(false);
  target->hintRenderer = hint;
  target->realPiece = piece;

  target->SetEnableHint(true);
  EXPECT_TRUE(hint->Enabled());
  EXPECT_FALSE(target->hasPlaced());
  target->Place();
  EXPECT_TRUE(target->hasPlaced());
  EXPECT_FALSE(hint->Enabled());
  // The same request that showed the hint before placing is now refused.
  target->SetEnableHint(true);
  EXPECT_FALSE(hint->Enabled());

  auto* bare = world.CreateObject("Bare")->AddComponent<S::CastlePlaceTarget>();
  bare->Place();
  EXPECT_TRUE(bare->hasPlaced()) << "a spot without a piece can still be completed";
}

TEST_F(SandboxPropsTest, TheShovelShowsItsScoopWhileCarryingSand) {
  eng::Object* shovelObject = world.CreateObject("Shovel");
  auto* shovel = shovelObject->AddComponent<S::Shovel>();
  eng::Object* piece = world.CreateObject("SandPiece", &shovelObject->transform());
  piece->SetActive(false);
  shovel->sandPiece = piece;
  auto* puff = world.CreateObject("Puff", &shovelObject->transform())->AddComponent<eng::ParticleSystem>();
  puff->playOnAwake = false;
  // With no play on awake and no emission over time, the particles counted below can only come
  // from the grab.
  puff->rateOverTime = 0;
  shovel->sandParticles = puff;

  EXPECT_FALSE(shovel->hasGrabbedSandPiece());
  shovel->GrabSandPiece();
  EXPECT_TRUE(shovel->hasGrabbedSandPiece());
  EXPECT_GT(puff->particleCount(), 0);
  shovel->DropSandPiece();
  EXPECT_FALSE(shovel->hasGrabbedSandPiece());
}

}  // namespace
}  // namespace cradle::test
