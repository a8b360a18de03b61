/*
 * Plays the painting level inside the real game scene and checks the paper's pixel counts, the
 * coins paid and how the pens behave. The fixture registers the component types and sets the
 * resource root before a scene loads, then Boot tries progress values until the scene holds a
 * LevelPaint. One test runs a JSON script through the pointer and samples the paper at the end of
 * each frame; the other calls the level's methods directly.
 */
#include "game/story/LevelPaint.h"

#include <gtest/gtest.h>

#include <string>

#include "game/core/FlowRegistration.h"
#include "game/core/Playthrough.h"
#include "game/story/StoryRegistration.h"
#include "game/toolkit/ToolkitRegistration.h"
#include "platform/animation.h"
#include "platform/particles.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "tests/game/core/CoreFixture.h"

namespace cradle::test {
namespace {

class DrawingLevel : public CoreFixture {
 protected:
  DrawingLevel() {
    eng::RegisterPhysicsComponents();
    eng::RegisterAnimationComponents();
    eng::RegisterParticleComponents();
    eng::RegisterRenderComponents();
    RegisterToolkitComponents();
    RegisterFlowComponents();
    RegisterStoryComponents();
    eng::Resources::SetRoot(std::string(CRADLE_SOURCE_DIR) + "/assets");
    eng::Content::InstallSceneBuilder(world);
  }
  // Returns null if the scene fails to load or if none of the progress values 0 to 7 gives a
  // LevelPaint. The stored progress decides which level appears, so each try writes it, resets
  // GameLoop's statics, loads scene 1 again and waits up to 3 seconds for a level.
  LevelPaint* Boot() {
    for (int32_t progress = 0; progress < 8; ++progress) {
      eng::Prefs::SetInt(GameLoop::kKeyCurrentLevel, progress);
      GameLoop::ResetStaticsForTests();
      if (!world.LoadSceneNow(1)) return nullptr;
      StepUntil([this] { return world.FindComponent<LevelBase>() != nullptr; }, 3);
      if (LevelPaint* level = world.FindComponent<LevelPaint>()) return level;
    }
    return nullptr;
  }
};

TEST_F(DrawingLevel, ThePlaythroughDrawsWithTwoPensAndWins) {
  LevelPaint* level = Boot();
  ASSERT_NE(level, nullptr);
  eng::Paintable* paper = level->paintable.Get();
  ASSERT_NE(paper, nullptr);
  const int64_t total = paper->counts().total;
  eng::Ref<eng::Paintable> paperRef(paper);
  int64_t fewestRed = total, fewestBlue = total;
  // The hook can still run after the level is destroyed, so it goes through a Ref and skips null.
  // Keeping the lowest count per channel preserves the evidence of the strokes even if the paper
  // is gone when the script ends.
  world.AddStageHook(eng::Stage::EndOfFrame, [&] {
    if (eng::Paintable* p = paperRef.Get()) {
      fewestRed = std::min(fewestRed, p->Count(eng::PaintChannel::Red));
      fewestBlue = std::min(fewestBlue, p->Count(eng::PaintChannel::Blue));
    }
  });
  const int coinsBefore = GameLoop::CurrentCoin();
  // Read before the run, because the level may no longer exist when the payout is checked.
  const int32_t number = level->level;
  PlaythroughScript script;
  std::string error;
  ASSERT_TRUE(PlaythroughScript::Load(std::string(CRADLE_SOURCE_DIR) + "/tests/playthrough/DrawPainting.json", script,
                                      error))
      << error;
  PlaythroughRunner runner(world, pointer);
  PlaythroughRunner::Result played = runner.Run(script, level);
  EXPECT_TRUE(played.ok) << played.message;
  // Red strokes take blue out of the white paper, blue strokes take red out; both pens drew lines.
  EXPECT_LT(fewestBlue, total - 500);
  EXPECT_LT(fewestRed, total - 500);
  // A level numbered 3, for example, must pay 3 * 150 + 300 = 750 coins.
  EXPECT_EQ(GameLoop::CurrentCoin() - coinsBefore, number * 150 + 300);
}

TEST_F(DrawingLevel, PensPickTheirColourSwapHomeAndClearWipesThePaper) {
  LevelPaint* level = Boot();
  ASSERT_NE(level, nullptr);
  StepUntil([] { return LevelBase::IsLevelPlayable; }, 3);
  struct Case {
    const char* pen;
    eng::Color expected;
  } cases[] = {{"red", level->redColor}, {"yellow", level->yellowColor},
               {"purple", level->purpleColor}, {"blue", level->blueColor}};
  eng::Transform* pens = level->transform().FindChild("Pens");
  ASSERT_NE(pens, nullptr);
  // Taken before a pen is chosen, so this is the red pen's resting place.
  eng::vec3 homeOfFirst = pens->FindChild("red")->position();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pen);
    level->SetColorByPath(std::string("Pens/") + c.pen);
    // Gives the pen time to reach the paint target, since its position is compared right after.
    StepSeconds(0.4f);
    EXPECT_EQ(level->lastObj.Get(), &pens->FindChild(c.pen)->object());
    EXPECT_EQ(level->paintDecal.Get()->brush.color, c.expected);
    EXPECT_NEAR(glm::distance(pens->FindChild(c.pen)->position(), level->paintScreenTarget.Get()->transform().position()),
                0.0f, 0.01f);
  }
  // The first pen went home when the second was chosen.
  EXPECT_NEAR(glm::distance(pens->FindChild("red")->position(), homeOfFirst), 0.0f, 1e-4f);
  // Another name draws blue.
  EXPECT_EQ(level->ColorForPen("green"), level->blueColor);

  eng::Paintable* paper = level->paintable.Get();
  // A black dab lowers the green count first, so a full count after ClearPainting proves a wipe
  // and not just untouched paper.
  paper->Stamp({0.5f, 0.5f}, eng::PaintBrush{eng::Color{0, 0, 0, 1}, 0.2f, 1, 1});
  ASSERT_LT(paper->Count(eng::PaintChannel::Green), paper->counts().total);
  level->ClearPainting();
  EXPECT_EQ(paper->Count(eng::PaintChannel::Green), paper->counts().total);
  EXPECT_EQ(paper->PixelAt({0.5f, 0.5f}), (eng::Color{1, 1, 1, 1}));
  EXPECT_FALSE(level->isDone);

  // Once Done, a late tap on a pen changes nothing.
  eng::Object* chosen = level->lastObj.Get();
  level->Done();
  // The loop above ended on blue, so an accepted tap on red would show up as a changed lastObj.
  level->SetColorByPath("Pens/red");
  EXPECT_EQ(level->lastObj.Get(), chosen);
}

}  // namespace
}  // namespace cradle::test
