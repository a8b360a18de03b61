#include "game/activities/food/SLevelBabyFoodMaking.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "game/activities/food/BabyFoodMakingController.h"
#include "game/activities/food/PouringProps.h"
#include "game/core/GameLoop.h"
#include "game/core/ProgressBar.h"
#include "game/story/StoryRegistration.h"
#include "platform/vcam.h"
#include "tests/game/activities/ActivityFixture.h"

namespace cradle::test {
namespace {

using S::BabyFoodMakingController;
using S::BabyFoodMakingManager;
using S::SLevelBabyFoodMaking;

class SLevelBabyFoodMakingTest : public ActivityFixture {
 protected:
  void SetUp() override {
    RegisterStoryComponents();  // the confetti
    eng::Object* cam = world.CreateObject("Main Camera");
    cam->AddComponent<eng::Camera>();
    cam->AddComponent<eng::CameraBrain>();
    LoadFlowScreens();
    eng::ContentResult result = eng::Content::InstantiateFile(world, "Levels/420_SLevelBabyFoodMaking");
    ASSERT_TRUE(result.errors.empty()) << result.errors.front();
    levelObject = result.root();
    level = levelObject->GetComponent<SLevelBabyFoodMaking>();
    ASSERT_NE(level, nullptr);
    level->level = 5;
    manager = level->babyFoodMakingManager.Get();
    ASSERT_NE(manager, nullptr);
    controller = manager->babyFoodMakingController.Get();
    ASSERT_NE(controller, nullptr);
    Step(3);
    StepSeconds(SLevelBabyFoodMaking::kStartWait + SLevelBabyFoodMaking::kFirstTipWait + 0.1f);
  }

  eng::Object* Part(const char* path) {
    eng::Object* o = levelObject->Find(path);
    EXPECT_NE(o, nullptr) << path;
    return o;
  }
  eng::vec2 At(const char* path) { return ScreenOf(Part(path)); }

  eng::Object* levelObject = nullptr;
  SLevelBabyFoodMaking* level = nullptr;
  BabyFoodMakingManager* manager = nullptr;
  BabyFoodMakingController* controller = nullptr;
};

TEST_F(SLevelBabyFoodMakingTest, ExploreTin) {
  level->bottle->SetMilk(0.6f);
  StepSeconds(2);
  auto* kettle = controller->babyFormula.Get();
  Press(At("Kitchen/TinRest/Tin"));
  std::printf("selected %d\n", controller->_currentSelected.Get() == kettle);
  const eng::vec2 bottle = At("Kitchen/BabyBottle/Bottle");
  for (float dx : {130.f}) {
    DragTo(bottle + eng::vec2(dx, 0), 0.5f);
    for (int i = 0; i < 40; ++i) {
      StepSeconds(0.1f);
      eng::vec3 p = kettle->transform().position();
      std::printf("t %d fill %.3f kettle %.2f %.2f %.2f angle %.1f pouring %d\n", i, manager->mechanicCompleteRatio(), p.x, p.y, p.z,
                  kettle->AngleFromDown(), kettle->IsPouring());
      auto* ps = Part("Kitchen/TinRest/Tin/Stream")->GetComponent<eng::ParticleSystem>();
      if (ps->particleCount() > 0) {
        eng::vec3 a = ps->liveParticles()[0].position;
        std::printf("   n %d first %.2f %.2f %.2f\n", ps->particleCount(), a.x, a.y, a.z);
      }
    }
  }
}

TEST_F(SLevelBabyFoodMakingTest, Explore) {
  auto* kettle = controller->milkBottle.Get();
  Press(At("Kitchen/KettleRest/Kettle"));
  std::printf("selected %d\n", controller->_currentSelected.Get() == kettle);
  const eng::vec2 bottle = At("Kitchen/BabyBottle/Bottle");
  for (float dx : {-130.f}) {
    DragTo(bottle + eng::vec2(dx, 0), 0.5f);
    for (int i = 0; i < 40; ++i) {
      StepSeconds(0.1f);
      eng::vec3 p = kettle->transform().position();
      std::printf("t %d fill %.3f kettle %.2f %.2f %.2f angle %.1f pouring %d\n", i, manager->mechanicCompleteRatio(), p.x, p.y, p.z,
                  kettle->AngleFromDown(), kettle->IsPouring());
      auto* ps = Part("Kitchen/KettleRest/Kettle/Stream")->GetComponent<eng::ParticleSystem>();
      if (ps->particleCount() > 0) {
        eng::vec3 a = ps->liveParticles()[0].position;
        std::printf("   n %d first %.2f %.2f %.2f\n", ps->particleCount(), a.x, a.y, a.z);
      }
    }
  }
}

}  // namespace
}  // namespace cradle::test
