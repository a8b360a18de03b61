/*
 * Runs the two shipped playroom levels whole, with their own scenes, cameras and flow screens,
 * where the manager tests build small scenes by hand. A shared fixture loads a level, finds its
 * parts by path and turns their positions into screen points, so taps and drags go where a
 * player's finger would. Each level is checked for layout, for play by hand up to the success
 * screen, and for a win by its recorded playthrough script.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/activities/playroom/SLevelBabyPool.h"
#include "game/activities/playroom/SLevelTrainPuzzle.h"
#include "game/core/Playthrough.h"
#include "game/core/ProgressBar.h"
#include "game/core/UIManager.h"
#include "game/story/StoryRegistration.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/vcam.h"
#include "tests/game/activities/ActivityFixture.h"

namespace cradle::test {
namespace {

using S::BabyPoolManager;
using S::TrainPuzzleManager;

// A shipped playroom level under the shipped level-flow screens, seen through its own virtual camera.
class PlayroomLevelTest : public ActivityFixture {
 protected:
  // The asserts here only leave Load itself; each SetUp goes on to fetch its own script and
  // manager from levelObject.
  void Load(const char* templatePath) {
    RegisterStoryComponents();  // the confetti
    levelObject = LoadShippedLevel(templatePath);
    ASSERT_NE(levelObject, nullptr);
    level = levelObject->GetComponent<LevelBase>();
    ASSERT_NE(level, nullptr);
    level->level = 5;
    Step(3);
  }

  // An ASSERT cannot be used in a function that returns a value, so a wrong path is reported with
  // EXPECT, and the path in the message tells which part is missing.
  eng::Object* Part(const char* path) {
    eng::Object* o = levelObject->Find(path);
    EXPECT_NE(o, nullptr) << path;
    return o;
  }
  eng::vec2 At(const char* path) { return ScreenOf(Part(path)); }

  // The point is on screen, clear of the progress bar at the top and the tip text at the bottom.
  static void ExpectInPlayArea(eng::vec2 p, const std::string& what) {
    // On the 1242 by 2688 screen this leaves x from 100 to 1142 and y from 700 to 2188.
    EXPECT_GT(p.x, 100) << what;
    EXPECT_LT(p.x, 1242 - 100) << what;
    EXPECT_GT(p.y, 700) << what;
    EXPECT_LT(p.y, 2688 - 500) << what;
  }

  // Takes null so that it can be asked about a level that is already gone. Completion alone is not
  // enough: the success screen must also be active in the hierarchy.
  static bool SuccessShown(const LevelBase* l) {
    return l && l->isCompleted && UIManager::Instance && UIManager::Instance->success &&
           UIManager::Instance->success->object().activeInHierarchy();
  }
  bool WonAndShown() { return StepUntil([this] { return SuccessShown(level); }, 6); }

  // Plays the shipped script of `templateName` on the loaded level; whether it ran to its end.
  void ExpectScriptWins(const std::string& templateName) {
    PlaythroughScript script;
    std::string error;
    ASSERT_TRUE(PlaythroughScript::Load(std::string(CRADLE_SOURCE_DIR) + "/tests/playthrough/" + templateName + ".json",
                                        script, error)) << error;
    EXPECT_EQ(script.templateName, templateName);
    // The win is latched at the end of every frame, because the success screen or the level itself
    // may be gone by the time Run returns. The Ref turns null if the level is destroyed, which
    // SuccessShown accepts.
    bool won = false;
    eng::Ref<LevelBase> alive(level);
    const int hook = world.AddStageHook(eng::Stage::EndOfFrame, [&] {
      won |= SuccessShown(alive.Get());
    });
    PlaythroughRunner runner(world, pointer);
    PlaythroughRunner::Result result = runner.Run(script, level);
    // The hook captures locals by reference, so it must be removed before this function returns.
    world.RemoveStageHook(hook);
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_TRUE(won);
  }

  eng::Object* levelObject = nullptr;
  LevelBase* level = nullptr;
};

// ---- the ball pool ----

class BabyPoolLevelTest : public PlayroomLevelTest {
 protected:
  void SetUp() override {
    Load("Levels/460_SLevelBabyPool");
    auto* script = levelObject->GetComponent<S::SLevelBabyPool>();
    ASSERT_NE(script, nullptr);
    manager = script->babyPoolManager.Get();
    ASSERT_NE(manager, nullptr);
  }
  eng::vec3 BabyAt() { return manager->babyRb->transform().position(); }
  // Catchable alone is not enough for a reliable tap: the flag is already set early in the rise,
  // while the baby is still partly covered. Waiting for 70 percent of the rise brings the tap
  // point into the open.
  bool WaitForBabyUp() {
    return StepUntil([this] {
      return manager->_canBabyClicked && BabyAt().y > manager->_babyStartPos.y + 0.7f * BabyPoolManager::kSurfaceHeight;
    }, 20);
  }
  void TapAt(eng::vec2 p) {
    pointer.Press(0, p);
    Step(2);
    pointer.Release(0);
    Step(1);
  }
  BabyPoolManager* manager = nullptr;
};

TEST_F(BabyPoolLevelTest, ThePoolTheSlideAndEverySurfacingSpotAreInThePlayArea) {
  eng::Camera* camera = eng::Camera::Main();
  auto* vcam = Part("VCam-Pool")->GetComponent<eng::VirtualCamera>();
  ASSERT_NE(vcam, nullptr);
  EXPECT_NEAR(glm::distance(camera->transform().position(), vcam->transform().position()), 0.0f, 1e-4f);
  const eng::vec3 start = manager->_babyStartPos;
  const eng::vec2 range = manager->randVectorRange;
  // The signs give the four corners of the surfacing range; if these extremes are on screen, the
  // spots between them are too.
  for (float u : {-1.0f, 1.0f})
    for (float w : {-1.0f, 1.0f}) {
      const eng::vec3 chest = start + eng::vec3(u * range.x, BabyPoolManager::kSurfaceHeight + 0.75f, w * range.y);
      ExpectInPlayArea(ScreenOf(chest), "a surfaced baby at the range's corner");
    }
  ExpectInPlayArea(At("SlidePath/P00"), "the top of the slide");
  // The balls are real bodies that fall and get shoved.
  int loose = 0;
  for (int i = 0; i < Part("Pool")->transform().ChildCount(); ++i) {
    const eng::Rigidbody* body = Part("Pool")->transform().Child(i)->object().GetComponent<eng::Rigidbody>();
    // The condition adds 1 for each child with a body that physics moves; kinematic bodies and
    // children without a body add 0.
    loose += body && !body->isKinematic;
  }
  EXPECT_GE(loose, 60);
}

TEST_F(BabyPoolLevelTest, FourTapsOnTheSurfacedBabyWinWithTheBarFillingByAQuarterEach) {
  StepSeconds(0.3f);
  ASSERT_TRUE(LevelBase::IsLevelPlayable);
  EXPECT_FLOAT_EQ(manager->babyFace->GetBlendShapeWeight(BabyPoolManager::kJoyShape), 100);
  for (int catches = 1; catches <= BabyPoolManager::kCatchesToWin; ++catches) {
    SCOPED_TRACE(catches);
    ASSERT_TRUE(WaitForBabyUp());
    TapAt(At("Pool/Baby/TapPoint"));
    ASSERT_EQ(manager->_babyClickCount, catches);
    Step(1);
    EXPECT_FLOAT_EQ(ProgressBar::Instance->targetRatio, catches < 4 ? 0.25f * static_cast<float>(catches) : 1.0f);
    // Gives the thrown baby time to come back down, so the next wait sees a new rise and not the
    // end of this jump.
    StepSeconds(1.1f);
  }
  EXPECT_FALSE(level->isCompleted) << "the win waits out the end wait";
  EXPECT_TRUE(WonAndShown());
}

TEST_F(BabyPoolLevelTest, ATapOnTheBallsShovesThemAndCountsNoCatch) {
  StepSeconds(3);  // the balls have settled
  eng::Transform& pool = Part("Pool")->transform();
  // Start positions are kept only for loose bodies, so the kinematic ones moved by the level's own
  // animation cannot count as shoved.
  std::vector<std::pair<eng::Transform*, eng::vec3>> before;
  for (int i = 0; i < pool.ChildCount(); ++i)
    if (eng::Rigidbody* b = pool.Child(i)->object().GetComponent<eng::Rigidbody>(); b && !b->isKinematic)
      before.emplace_back(&b->transform(), b->transform().position());
  // The pool's front right corner, far from the slide and the baby's range.
  TapAt(ScreenOf(manager->_babyStartPos + eng::vec3(0.75f, 1.3f, -0.75f)));
  StepSeconds(0.5f);
  int moved = 0;
  // Each ball that shifted by more than 0.05 units adds 1; the earlier three seconds of settling
  // keep plain falling out of this count.
  for (const auto& [t, at] : before) moved += glm::distance(t->position(), at) > 0.05f;
  EXPECT_GE(moved, 3);
  EXPECT_EQ(manager->_babyClickCount, 0);
}

TEST_F(BabyPoolLevelTest, TheShippedPlaythroughWinsTheLevel) { ExpectScriptWins("SLevelBabyPool"); }

// ---- the train puzzle ----

class TrainPuzzleLevelTest : public PlayroomLevelTest {
 protected:
  void SetUp() override {
    Load("Levels/540_SLevelTrainPuzzle");
    auto* script = levelObject->GetComponent<S::SLevelTrainPuzzle>();
    ASSERT_NE(script, nullptr);
    manager = script->trainPuzzleManager.Get();
    ASSERT_NE(manager, nullptr);
    StepSeconds(0.3f);
  }
  // The finger rests on the slot before letting go so the piece can arrive there, and the wait
  // after the release covers the snap or the start of the fall.
  void Carry(const std::string& piece, const std::string& slot) {
    Press(At(("Pieces/" + piece).c_str()));
    ASSERT_TRUE(manager->_currentPiece) << piece;
    DragTo(At(("Train/" + slot).c_str()), 0.6f);
    StepSeconds(0.4f);
    Release();
    StepSeconds(0.6f);
  }
  TrainPuzzleManager* manager = nullptr;
};

TEST_F(TrainPuzzleLevelTest, EveryPieceAndSlotIsInThePlayAreaAndEachPieceIsOutOfReachOfTheOthers) {
  const std::vector<std::string> names = {"Boiler", "Cabin", "Cargo"};
  for (const std::string& a : names) {
    const eng::vec2 piece = At(("Pieces/" + a).c_str());
    ExpectInPlayArea(piece, "piece " + a);
    ExpectInPlayArea(At(("Train/" + a).c_str()), "slot " + a);
    // A piece is at distance zero from itself, so it is skipped here. The slot loop below skips
    // nothing: a piece must also start out of reach of its own slot.
    for (const std::string& b : names) {
      if (a == b) continue;
      EXPECT_GT(glm::distance(piece, At(("Pieces/" + b).c_str())), TrainPuzzleManager::kReachPixels) << a << " " << b;
    }
    // A press on a piece must grab it, not light a slot it happens to lie near.
    for (const std::string& b : names)
      EXPECT_GT(glm::distance(piece, At(("Train/" + b).c_str())), TrainPuzzleManager::kReachPixels) << a << " by slot " << b;
  }
}

TEST_F(TrainPuzzleLevelTest, PiecesDraggedIntoTheirSlotsSendTheTrainOffAndWin) {
  // A piece let go over another's slot falls back to the floor and stays to be placed.
  Carry("Boiler", "Cargo");
  EXPECT_EQ(manager->piecesToPlace.size(), 3u);
  EXPECT_FLOAT_EQ(ProgressBar::Instance->targetRatio, 0);
  StepSeconds(1);
  EXPECT_GT(Part("Pieces/Boiler")->transform().position().y, 0.3f) << "it lies on the wagon, in sight";

  // Placing pieces fills the bar to 0.8 in equal parts: 0.8/3, about 0.267, after one of three,
  // 0.533 after two and 0.8 after the last. The drive supplies the rest. Boiler is picked up from
  // where it landed, since At reads the current position.
  const struct {
    const char* piece;
    float bar;
  } steps[] = {{"Cabin", 0.8f / 3}, {"Cargo", 1.6f / 3}, {"Boiler", 0.8f}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.piece);
    Carry(s.piece, s.piece);
    EXPECT_NEAR(manager->completeRatio, s.bar, 1e-5f);
    EXPECT_NEAR(ProgressBar::Instance->targetRatio, s.bar, 1e-5f);
  }
  EXPECT_TRUE(manager->isDriving());
  ASSERT_TRUE(StepUntil([this] { return manager->completeRatio >= 1; }, 6));
  // The route ends at W3, so the train must stand there when the ratio reaches 1.
  const eng::vec3 end = Part("Route/W3")->transform().position();
  EXPECT_NEAR(glm::distance(Part("Train")->transform().position(), end), 0, 1e-3f);
  EXPECT_TRUE(WonAndShown());
}

TEST_F(TrainPuzzleLevelTest, TheShippedPlaythroughWinsTheLevel) { ExpectScriptWins("SLevelTrainPuzzle"); }

}  // namespace
}  // namespace cradle::test
