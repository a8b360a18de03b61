/*
 * Makes the examination components and question actions available by name, and gives scripted
 * playthroughs two ways to answer. Both pickers look up the current QuestionButtons when they are
 * called, so they follow whichever question is on show.
 */
#include "game/story/ExamRegistration.h"

#include "game/core/GameLoop.h"
#include "game/core/Playthrough.h"
#include "game/story/choices/QuestionButtons.h"
#include "game/story/choices/ScanPicture.h"
#include "game/story/levels/ExamLevels.h"
#include "platform/engine/Actions.h"
#include "platform/engine/ComponentTypes.h"

void RegisterExamComponents() {
  static bool done = false;
  if (done) return;
  done = true;

  eng::ComponentTypes::Register<QuestionButtons>("QuestionButtons");
  eng::ComponentTypes::Register<ScanPicture>("ScanPicture");
  eng::ComponentTypes::Register<Level5>("Level5");
  eng::ComponentTypes::Register<Level6>("Level6");
  eng::ComponentTypes::Register<Level7>("Level7");
  eng::Actions::Register("QuestionButtons.ButtonCheck", &QuestionButtons::ButtonCheck);
  eng::Actions::Register("QuestionButtons.Show", &QuestionButtons::Show);
  eng::Actions::Register("QuestionButtons.Hide", &QuestionButtons::Hide);

  // Scripts answer the question rightly or wrongly whatever the run's seed made the baby.
  PlaythroughRunner::AddTargetPicker("RightAnswer", [](LevelBase*) -> eng::Object* {
    QuestionButtons* question = QuestionButtons::Instance.Get();
    return question ? question->ButtonAt(question->correctAnswer) : nullptr;
  });
  PlaythroughRunner::AddTargetPicker("WrongAnswer", [](LevelBase*) -> eng::Object* {
    QuestionButtons* question = QuestionButtons::Instance.Get();
    const int32_t count = question ? question->ButtonCount() : 0;
    // The next button after the right one, wrapping round: with two buttons and correctAnswer 1,
    // (1 + 1) % 2 picks button 0. The count test keeps the remainder from dividing by zero.
    return count > 0 ? question->ButtonAt((question->correctAnswer + 1) % count) : nullptr;
  });

  // Drops the last level's question, so that the pickers return null until a new one sets itself.
  GameLoop::AddPerLevelResetStep([] { QuestionButtons::Instance.Reset(); });
}
