/*
 * Plays the gel pouring, spreading and wiping levels by their shipped playthrough scripts and
 * checks the wiping arithmetic with plain numbers. The fixture loads the real scene, Boot starts
 * it at a chosen template, and Play feeds the script of that name to the runner. The long test
 * carries one gel and one belly paint through three levels in a row, so each of its stages needs
 * the one before it. The others start at a single level, or use content without any gel.
 */
#include "game/story/levels/GelLevels.h"

#include <gtest/gtest.h>

#include <string>

#include "game/core/FlowRegistration.h"
#include "game/core/Playthrough.h"
#include "game/story/BellyGel.h"
#include "game/story/LiquidParticle.h"
#include "game/story/StoryRegistration.h"
#include "game/story/characters/Mom.h"
#include "game/toolkit/ToolkitRegistration.h"
#include "platform/animation.h"
#include "platform/particles.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "tests/game/core/CoreFixture.h"

namespace cradle::test {
namespace {

TEST(WipeRules, TheBellyIsCleanAtTheThresholdsAndTheBarNeverLeavesZeroToOne) {
  struct Clean {
    float blue, red;
    bool clean;
  } cleans[] = {{0, 0, true},          {0.015f, 0.1f, true},   {0.0151f, 0, false},
                {0, 0.1001f, false},   {0.2f, 0.05f, false},   {0.01f, 0.5f, false}};
  for (const Clean& c : cleans) EXPECT_EQ(Level4::IsClean(c.blue, c.red), c.clean) << c.blue << " / " << c.red;

  // The ratio is the share of the starting blue that is gone: 600 left of 800 gives 1 - 600 / 800
  // = 0.25. With 1000 left it would be -0.25 and is held at 0. A start of 0 gives 1 whatever is
  // painted later, so nothing is divided by zero.
  struct Bar {
    const char* what;
    float blue, start, ratio;
  } bars[] = {{"nothing wiped", 800, 800, 0}, {"a quarter wiped", 600, 800, 0.25f}, {"all wiped", 0, 800, 1},
              {"more blue than at the start", 1000, 800, 0}, {"no blue at the start", 0, 0, 1},
              {"blue painted after an empty start", 50, 0, 1}};
  for (const Bar& b : bars) {
    SCOPED_TRACE(b.what);
    EXPECT_FLOAT_EQ(Level4::WipeRatio(b.blue, b.start), b.ratio);
  }
}

// The shipped game scene with the shipped templates.
class GelLevelsTest : public CoreFixture {
 protected:
  // GoogleTest builds a new fixture for each test, so the components, the asset root and the scene
  // builder are all in place before a test body calls Boot.
  GelLevelsTest() {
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
  /// Starts the game at `templateName` and waits for its level object.
  template <typename T>
  T* Boot(const std::string& templateName) {
    // The template name is set ahead of the load, because the load is what starts the game. The
    // result is null if the scene does not load or no T turns up within 3 seconds, so callers
    // assert on it.
    GameLoop::StartTemplate = templateName;
    if (!world.LoadSceneNow(1)) return nullptr;
    T* level = nullptr;
    StepUntil([&] { return (level = world.FindComponent<T>()) != nullptr; }, 3);
    return level;
  }
  /// Waits for the next level of type T to be live.
  template <typename T>
  T* Next() {
    // Unlike Boot this loads no scene; it only steps the running one, so gel and paint can carry
    // over from the level before.
    T* level = nullptr;
    StepUntil([&] { return (level = world.FindComponent<T>()) != nullptr && level->IsActiveAndEnabled(); }, 5);
    return level;
  }
  // A script that does not load is recorded as a failure here, while the outcome of the play goes
  // back to the caller, who checks ok and prints the message.
  PlaythroughRunner::Result Play(const std::string& templateName, LevelBase* level) {
    PlaythroughScript script;
    std::string error;
    EXPECT_TRUE(PlaythroughScript::Load(std::string(CRADLE_SOURCE_DIR) + "/tests/playthrough/" + templateName + ".json",
                                        script, error))
        << error;
    PlaythroughRunner runner(world, pointer);
    return runner.Run(script, level);
  }
  // The counter is looked up through GameLoop on each call instead of being kept, since its holder
  // can go away with its level. It is null while there is no loop, no holder or no counter on it.
  static eng::ChannelCounter* Belly() {
    GameLoop* loop = GameLoop::Find();
    eng::Object* holder = loop ? loop->bellyChannelCounter.Get() : nullptr;
    return holder ? holder->GetComponent<eng::ChannelCounter>() : nullptr;
  }
  // The search starts from every root of the scene and not from the current level, so that a room
  // left over from the level before would raise the count.
  int ActiveMoms() {
    std::vector<Mom*> moms;
    for (eng::Object* root : world.Roots()) root->GetComponentsInChildren<Mom>(moms);
    return static_cast<int>(moms.size());
  }
};

TEST_F(GelLevelsTest, PouredGelIsSpreadAndWipedAcrossTheThreeLevelsOfOneVisit) {
  Level2* pour = Boot<Level2>("Level2");
  ASSERT_NE(pour, nullptr);
  const int coinsBefore = GameLoop::CurrentCoin();
  // The number is read now because the later levels are expected to be first + 1 and first + 2.
  // Each win pays number * 150 + 300, so a first number of 2 would give 600 + 750 + 900 = 2250.
  const int32_t first = pour->level;
  PlaythroughRunner::Result played = Play("Level2", pour);
  ASSERT_TRUE(played.ok) << played.message;
  LiquidParticle* gel = LiquidParticle::Instance.Get();
  ASSERT_NE(gel, nullptr);
  EXPECT_GE(gel->totalRunTime, Level2::kPourSeconds);
  EXPECT_GT(gel->pSystem.Get()->particleCount(), 20);

  // The gel stays with what is left of the level before; only one room is shown.
  Level3* spread = Next<Level3>();
  ASSERT_NE(spread, nullptr);
  Step(2);
  // Comparing pointers shows that this is the poured gel itself and not a second one brought by
  // the new template.
  EXPECT_EQ(LiquidParticle::Instance.Get(), gel);
  EXPECT_EQ(ActiveMoms(), 1);
  played = Play("Level3", spread);
  ASSERT_TRUE(played.ok) << played.message;
  ASSERT_NE(Belly(), nullptr);
  const int64_t spreadBlue = Belly()->BlueCount();
  // More blue than the clean limit has to remain, or the wiping level would have nothing to do.
  EXPECT_GT(Belly()->BlueRatio(), Level4::kBlueClean);
  EXPECT_LE(gel->particleLeft, LiquidParticle::kVisibleAlpha);

  // The paint of the spreading level is what the wiping level wipes.
  Level4* wipe = Next<Level4>();
  ASSERT_NE(wipe, nullptr);
  Step(2);
  EXPECT_EQ(Belly()->BlueCount(), spreadBlue);
  // Taken before the wiping starts, as a Ref tests false once its object is destroyed; that is how
  // the end of the layer is seen below.
  eng::Ref<eng::Object> layer = GameLoop::Find()->bellyChannelCounter;
  played = Play("Level4", wipe);
  ASSERT_TRUE(played.ok) << played.message;
  // The belly layer went with its level; the game scene's holder of the belly paint still counts it.
  EXPECT_FALSE(layer);
  eng::Object* keeper = world.FindActive("BellyPaint");
  ASSERT_NE(keeper, nullptr);
  eng::ChannelCounter* counts = keeper->GetComponent<eng::ChannelCounter>();
  EXPECT_TRUE(Level4::IsClean(counts->BlueRatio(), counts->RedRatio()));
  // Three paid wins.
  EXPECT_EQ(GameLoop::CurrentCoin() - coinsBefore, (first * 150 + 300) + ((first + 1) * 150 + 300) + ((first + 2) * 150 + 300));
}

TEST_F(GelLevelsTest, ALevelStartedWithoutTheGelBeforeItBringsItsOwnAndIsWon) {
  for (const char* name : {"Level3", "Level4"}) {
    SCOPED_TRACE(name);
    // One branch is cast to LevelBase* so that both branches of the conditional share a type.
    LevelBase* level = std::string(name) == "Level3" ? static_cast<LevelBase*>(Boot<Level3>(name)) : Boot<Level4>(name);
    ASSERT_NE(level, nullptr);
    Step(2);
    ASSERT_NE(LiquidParticle::Instance.Get(), nullptr) << "the template's own gel is switched on";
    const int coinsBefore = GameLoop::CurrentCoin();
    const int32_t number = level->level;
    PlaythroughRunner::Result played = Play(name, level);
    EXPECT_TRUE(played.ok) << played.message;
    EXPECT_EQ(GameLoop::CurrentCoin() - coinsBefore, number * 150 + 300);
    // Clears the per-level state so that the second round does not start with what the first one
    // left.
    GameLoop::ResetPerLevelState();
  }
}

TEST_F(GelLevelsTest, TouchingBesideTheBellyIsNoSpreadingHoweverLongTheFingerStays) {
  Level3* level = Boot<Level3>("Level3");
  ASSERT_NE(level, nullptr);
  ASSERT_TRUE(StepUntil([] { return LevelBase::IsLevelPlayable; }, 3));
  // The floor at the bottom of the screen: the probe touches, but no gel is ever reached.
  pointer.Press(0, {200, 150});
  // Two seconds are meant to exceed the minimum painting time, which is checked below; the level
  // then stays open for lack of gel reached, not for lack of time.
  StepSeconds(2);
  pointer.Release(0);
  Step();
  EXPECT_GE(PaintControl::Instance.Get()->totalRunTime, Level3::kMinPaintSeconds);
  EXPECT_FALSE(level->isCompleted);
  EXPECT_EQ(LiquidParticle::Instance.Get()->particleLeft, 0) << "no spreading step ran";
}

// Levels whose templates bring no gel at all.
class NoGelTest : public CoreFixture {
 protected:
  NoGelTest() { RegisterStoryComponents(); }
};

TEST_F(NoGelTest, WithoutAnyGelTheLevelsEndAtOnceSilentlyAndPayNothing) {
  UseContent("gel");
  int wins = 0;
  // Counts the win events, so that two wins with unchanged coins can be told apart from levels
  // that never ended.
  Events::PlayerWin.Add(Events::Action::Make(this, 0, [&](int32_t) { ++wins; }, "count"));
  ASSERT_TRUE(world.LoadSceneNow(1));
  const int coins = GameLoop::CurrentCoin();
  // Both levels end and are killed within a few frames: no waits, no bar, no T-shirt.
  ASSERT_TRUE(StepUntil([] { return GameLoop::CurrentLevel >= 2; }, 2));
  EXPECT_EQ(wins, 2);
  EXPECT_EQ(GameLoop::CurrentCoin(), coins);
  EXPECT_EQ(LogCount("Open the T-shirt"), 0);
}

}  // namespace
}  // namespace cradle::test
