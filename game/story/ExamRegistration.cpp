#include "game/story/ExamRegistration.h"

#include "game/core/GameLoop.h"
#include "game/story/choices/QuestionButtons.h"
#include "platform/engine/Actions.h"
#include "platform/engine/ComponentTypes.h"

void RegisterExamComponents() {
  static bool done = false;
  if (done) return;
  done = true;

  eng::ComponentTypes::Register<QuestionButtons>("QuestionButtons");
  eng::Actions::Register("QuestionButtons.ButtonCheck", &QuestionButtons::ButtonCheck);
  eng::Actions::Register("QuestionButtons.Show", &QuestionButtons::Show);
  eng::Actions::Register("QuestionButtons.Hide", &QuestionButtons::Hide);

  GameLoop::AddPerLevelResetStep([] { QuestionButtons::Instance.Reset(); });
}
