/*
 * Plays one level from its script while a hook samples the state at the end of each frame, then
 * checks the recorded moments once the run is over. The hook keeps first times and latched flags,
 * because the level and its result screen may be gone by the time of the checks. Coins are
 * compared with a count taken before the run, so only what the level adds matters.
 */
#include "game/story/gates/Level13.h"

#include <gtest/gtest.h>

#include "game/core/Localization.h"
#include "game/core/SimpleTextController.h"
#include "game/core/UIManager.h"
#include "platform/engine/Time.h"
#include "tests/game/story/StoryLevelFixture.h"

namespace cradle::test {
namespace {

class Level13Test : public StoryLevelFixture {};

// The shipped level played by its script: the sound starts with the level, the message shows at the
// bottom half a second later, the win comes three seconds after it, and the sound plays on under the
// result screen until Next closes the level.
TEST_F(Level13Test, TheMessageShowsWhileTheSoundPlaysAndTheWinComesThreeSecondsLater) {
  GameLoop::SetSoundEnabled(true);
  Localization::SetLanguageOverride(Localization::Language::English);
  eng::Ref<LevelBase> level = Boot("Level13");
  ASSERT_NE(level.Get(), nullptr);
  // Copied now, since the level may be destroyed before the coin check needs it.
  const int32_t number = level->level;
  const int coinsBefore = GameLoop::CurrentCoin();

  // Below zero means not seen yet, so each moment is stored once, on the first frame that shows
  // it.
  double started = -1, messageAt = -1, completedAt = -1;
  bool soundAtStart = false, soundAtResult = false, tipBeforeTime = false, resultShown = false, playable = false;
  std::string message;
  world.AddStageHook(eng::Stage::EndOfFrame, [&] {
    if (!level.Get() || level->isKilled) return;
    const double now = eng::Time::GameTime();
    if (started < 0) {
      started = now;
      soundAtStart = GameLoop::IsSoundPlaying();
    }
    const std::string tip = TipText(SimpleTextController::TextPosition::Bottom);
    if (messageAt < 0 && !tip.empty()) {
      messageAt = now;
      message = tip;
    }
    if (completedAt < 0 && level->isCompleted) {
      completedAt = now;
      soundAtResult = GameLoop::IsSoundPlaying();
    }
    if (UIManager* ui = UIManager::Instance.Get())
      resultShown = resultShown || (ui->success.Get() && ui->success->object().activeInHierarchy());
    playable = playable || LevelBase::IsLevelPlayable;
    // A tip counts as early only when it beats the delay by more than 0.05 s, the same slack the
    // timing check below allows.
    tipBeforeTime = tipBeforeTime || (!tip.empty() && now - started < Level13::kMessageDelaySeconds - 0.05);
  });
  PlaythroughRunner runner(world, pointer);
  PlaythroughRunner::Result played = runner.Run(Script("Level13"), level.Get());
  Localization::SetLanguageOverride(std::nullopt);
  EXPECT_TRUE(played.ok) << played.message;

  EXPECT_TRUE(soundAtStart);
  EXPECT_EQ(message, "WELCOME TO THE WORLD, LITTLE ONE!");
  EXPECT_FALSE(tipBeforeTime);
  EXPECT_NEAR(messageAt - started, Level13::kMessageDelaySeconds, 0.05);
  EXPECT_NEAR(completedAt - messageAt, Level13::kReadSeconds, 0.05);
  EXPECT_TRUE(soundAtResult) << "the sound plays on under the result screen";
  EXPECT_TRUE(resultShown);
  // The reward grows with the level number: number 2 would add 2 * 150 + 300 = 600.
  EXPECT_EQ(GameLoop::CurrentCoin(), coinsBefore + number * 150 + 300);
  EXPECT_TRUE(!level.Get() || level->isKilled);
  EXPECT_FALSE(GameLoop::IsSoundPlaying()) << "stopped at the close-out";
  EXPECT_FALSE(playable) << "the level never begins play";
}

}  // namespace
}  // namespace cradle::test
