/*
 * Plays the DrawPainting level in the real game scene and checks picking pens, drawing, clearing
 * and finishing. A test first calls Boot, which loads the scene and hands back the live level or
 * null. Input then comes from a playthrough script, from simulated touches, or from direct calls
 * on the level. Results are read from the level's own fields and from the paper's texture, either
 * as channel counts or as connected patches of paint. Touches play out while the world steps, so
 * each gesture needs enough stepped time after it before anything is checked.
 */
#include "game/story/LevelPaint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/FlowRegistration.h"
#include "game/core/Playthrough.h"
#include "game/core/RatingRequester.h"
#include "game/core/SimpleTextController.h"
#include "game/story/StoryRegistration.h"
#include "game/toolkit/ToolkitRegistration.h"
#include "platform/animation.h"
#include "platform/camera.h"
#include "platform/particles.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "tests/game/core/CoreFixture.h"

namespace cradle::test {
namespace {

class DrawingLevel : public CoreFixture {
 protected:
  // Component registration, the asset root and the scene builder all have to be in place before
  // Boot loads the scene.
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
  LevelPaint* Boot() {
    // The drawing level lies past the level that asks for a rating; these tests play the level alone.
    eng::Prefs::SetInt(RatingRequester::prefsKey, 1);
    // The template name is set after the statics are reset, so the reset cannot undo it, and
    // before the load that needs it.
    GameLoop::ResetStaticsForTests();
    GameLoop::StartTemplate = "DrawPainting";  // wherever the story puts it
    if (!world.LoadSceneNow(1)) return nullptr;
    // The wait's own result is ignored: if no level shows up within 3 seconds, the lookup below
    // gives null and the caller's assertion fails.
    StepUntil([this] { return world.FindComponent<LevelPaint>() != nullptr; }, 3);
    return world.FindComponent<LevelPaint>();
  }

  /// Screen point (pixels) of a point on the paper given in its local units (-0.5..0.5).
  eng::vec2 OnPaper(LevelPaint& level, eng::vec2 local) {
    eng::Transform& t = level.paintable.Get()->transform();
    eng::vec3 world3 = t.TransformPoint({local.x, local.y, 0});
    return eng::vec2(eng::Camera::Main(world)->WorldToScreenPoint(world3));
  }
  /// 4-connected patches of pixels that are no longer white.
  static int PaintedPatches(eng::Paintable& paper) {
    // The texture is taken to be square, so its width serves for both axes. Pixel (x, y) has index
    // y * size + x, and its colour bytes start at four times that index.
    const auto& px = paper.texture()->pixels;
    const int size = paper.texture()->width();
    std::vector<char> seen(static_cast<size_t>(size) * size, 0);
    // One channel below 235 is enough, so pure red counts as paint through its green and blue,
    // while a faint 240, 240, 240 still passes as white.
    auto painted = [&](int i) { return px[i * 4] < 235 || px[i * 4 + 1] < 235 || px[i * 4 + 2] < 235; };
    int patches = 0;
    for (int start = 0; start < size * size; ++start) {
      if (seen[start] || !painted(start)) continue;
      ++patches;
      std::vector<int> todo{start};
      // Pixels are marked when they are put on the stack, not when taken off, so none is queued
      // twice.
      seen[start] = 1;
      while (!todo.empty()) {
        int i = todo.back();
        todo.pop_back();
        int x = i % size, y = i / size;
        const int next[4][2] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
        for (const auto& n : next) {
          // Without the column check, x + 1 at the right edge would index the first pixel of the
          // next row and join patches that do not touch.
          if (n[0] < 0 || n[1] < 0 || n[0] >= size || n[1] >= size) continue;
          int j = n[1] * size + n[0];
          if (!seen[j] && painted(j)) {
            seen[j] = 1;
            todo.push_back(j);
          }
        }
      }
    }
    return patches;
  }
  /// Taps the pen at `penPath` the way a finger does and waits for it to reach the paper.
  void PickPen(LevelPaint& level, const char* penPath) {
    eng::Transform* pen = level.transform().Find(penPath);
    // A failed assertion here leaves only this helper; the calling test carries on.
    ASSERT_NE(pen, nullptr);
    pointer.Tap(0, eng::vec2(eng::Camera::Main(world)->WorldToScreenPoint(pen->position())));
    StepSeconds(0.6f);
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
  // The lowest counts are sampled at the end of each frame because the paper may be gone once the
  // script has finished. The reference then gives null and the sample is skipped.
  world.AddStageHook(eng::Stage::EndOfFrame, [&] {
    if (eng::Paintable* p = paperRef.Get()) {
      fewestRed = std::min(fewestRed, p->Count(eng::PaintChannel::Red));
      fewestBlue = std::min(fewestBlue, p->Count(eng::PaintChannel::Blue));
    }
  });
  const int coinsBefore = GameLoop::CurrentCoin();
  // Read before the run, since the reward check needs it when the level object may no longer
  // exist.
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
  // The reward grows with the level number: level 3, for example, pays 3 * 150 + 300 = 750 coins.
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
  // Taken before any pen is picked, while the red pen still lies in its place.
  eng::vec3 homeOfFirst = pens->FindChild("red")->position();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pen);
    level->SetColorByPath(std::string("Pens/") + c.pen);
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
  // Black lowers all three colour channels, so the green count alone shows that the stamp landed
  // and, further down, that clearing restored the paper.
  paper->Stamp({0.5f, 0.5f}, eng::PaintBrush{eng::Color{0, 0, 0, 1}, 0.2f, 1, 1});
  ASSERT_LT(paper->Count(eng::PaintChannel::Green), paper->counts().total);
  level->ClearPainting();
  EXPECT_EQ(paper->Count(eng::PaintChannel::Green), paper->counts().total);
  EXPECT_EQ(paper->PixelAt({0.5f, 0.5f}), (eng::Color{1, 1, 1, 1}));
  EXPECT_FALSE(level->isDone);

  // Once Done, a late tap on a pen changes nothing.
  eng::Object* chosen = level->lastObj.Get();
  // The paper was just wiped, and Done refuses an empty sheet, so a new mark is needed first.
  paper->Stamp({0.5f, 0.5f}, eng::PaintBrush{eng::Color{0, 0, 0, 1}, 0.05f, 1, 1});
  level->Done();
  ASSERT_TRUE(level->isDone);
  // The last pen chosen in the loop was blue, so a red pick that got through would show up as a
  // changed lastObj.
  level->SetColorByPath("Pens/red");
  EXPECT_EQ(level->lastObj.Get(), chosen);
}


TEST_F(DrawingLevel, DoneBeforeAnyStrokeKeepsThePensAliveAndAsksForADrawing) {
  LevelPaint* level = Boot();
  ASSERT_NE(level, nullptr);
  ASSERT_TRUE(StepUntil([] { return LevelBase::IsLevelPlayable; }, 3));
  StepSeconds(0.3f);
  auto tapDone = [&] {
    ASSERT_TRUE(TapUi("DoneButton"));
    StepSeconds(0.3f);
  };
  tapDone();  // no pen yet
  EXPECT_FALSE(level->isDone);
  PickPen(*level, "Pens/red");
  EXPECT_EQ(level->lastObj.Get(), &level->transform().Find("Pens/red")->object()) << "the pens still answer";
  tapDone();  // a pen, but nothing drawn
  EXPECT_FALSE(level->isDone);
  EXPECT_EQ(TipText(SimpleTextController::TextPosition::Top), "DRAW SOMETHING FIRST");

  pointer.Press(0, OnPaper(*level, {-0.3f, 0}));
  pointer.Drag(0, OnPaper(*level, {0.3f, 0}), 0.5f);
  pointer.Release(0);
  // Covers the 0.5 s drag and leaves 0.3 s before Done is tapped.
  StepSeconds(0.8f);
  tapDone();
  EXPECT_TRUE(level->isDone);
}

TEST_F(DrawingLevel, AFastDragDrawsOneLineAndANewTouchStartsAnother) {
  LevelPaint* level = Boot();
  ASSERT_NE(level, nullptr);
  ASSERT_TRUE(StepUntil([] { return LevelBase::IsLevelPlayable; }, 3));
  PickPen(*level, "Pens/blue");
  eng::Paintable* paper = level->paintable.Get();
  ASSERT_EQ(PaintedPatches(*paper), 0);

  // 40 to 90 pixels between samples a frame apart, across and back over the sheet.
  const eng::vec2 from = OnPaper(*level, {-0.35f, -0.2f});
  pointer.Press(0, from);
  pointer.Wait(0, 0.3f);
  pointer.DragPath(0, {OnPaper(*level, {0.35f, 0.1f}), OnPaper(*level, {-0.3f, 0.25f})}, 0.35f);
  pointer.Release(0);
  StepSeconds(1.2f);
  // Pixels moved per frame on the first leg: the two legs share 0.35 s, so one leg gets 0.175 s,
  // or 10.5 frames at 60 per second. A leg must therefore be longer than about 368 pixels to pass
  // the check below.
  const float sample = glm::distance(from, OnPaper(*level, {0.35f, 0.1f})) / (0.35f * 0.5f * 60);
  ASSERT_GT(sample, 35.0f) << "the drag must be fast";
  EXPECT_EQ(PaintedPatches(*paper), 1) << "one continuous line";

  // A second touch elsewhere is a stroke of its own, not a line joined to the first.
  pointer.Press(0, OnPaper(*level, {-0.3f, -0.4f}));
  pointer.Wait(0, 0.3f);
  pointer.Drag(0, OnPaper(*level, {0.3f, -0.4f}), 0.2f);
  pointer.Release(0);
  StepSeconds(1.0f);
  // This stroke runs at height -0.4, below the first one, which stays between -0.2 and 0.25. A
  // line joining the two touches would merge them into one patch.
  EXPECT_EQ(PaintedPatches(*paper), 2);
}

}  // namespace
}  // namespace cradle::test
