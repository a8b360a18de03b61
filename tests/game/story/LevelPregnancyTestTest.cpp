#include "game/story/LevelPregnancyTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/core/FlowRegistration.h"
#include "game/core/Playthrough.h"
#include "game/story/ConfettiControl.h"
#include "game/story/StoryRegistration.h"
#include "game/toolkit/DragDrop.h"
#include "game/toolkit/ToolkitRegistration.h"
#include "platform/animation.h"
#include "platform/camera.h"
#include "platform/haptics.h"
#include "platform/particles.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "tests/game/core/CoreFixture.h"

namespace cradle::test {
namespace {

// Boots the shipped game scene with its progress at one story level and plays it by touches.
class ShippedStoryLevel : public CoreFixture {
 protected:
  ShippedStoryLevel() {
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
  /// Boots with the progress pointing at the template named `name`; null when it never appears.
  LevelBase* BootAt(const std::string& name) {
    for (int32_t progress = 0; progress < 8; ++progress) {
      eng::Prefs::SetInt(GameLoop::kKeyCurrentLevel, progress);
      GameLoop::ResetStaticsForTests();
      if (!world.LoadSceneNow(1)) return nullptr;
      StepUntil([this] { return world.FindComponent<LevelBase>() != nullptr; }, 3);
      LevelBase* level = world.FindComponent<LevelBase>();
      if (level && level->object().name().find(name) != std::string::npos) return level;
    }
    return nullptr;
  }
  PlaythroughScript Script(const std::string& name) {
    PlaythroughScript script;
    std::string error;
    EXPECT_TRUE(PlaythroughScript::Load(std::string(CRADLE_SOURCE_DIR) + "/tests/playthrough/" + name + ".json",
                                        script, error))
        << error;
    return script;
  }
};

TEST_F(ShippedStoryLevel, TheStickHeldInTheStreamRevealsTheResultAndWins) {
  LevelBase* level = BootAt("PregnancyTest");
  ASSERT_NE(level, nullptr);
  eng::Transform* result = level->transform().Find("StickRoot/Stick/cubik");
  ASSERT_NE(result, nullptr);
  EXPECT_FALSE(result->object().activeSelf());
  const int coinsBefore = GameLoop::CurrentCoin();
  const int confettiBefore = ConfettiControl::PlayCount;
  const int32_t number = level->level;  // the level object is gone once the script has played it

  // Watch the result window appear while the script plays (the level is gone once it ends).
  bool resultShown = false, splashed = false, dragOnAtResult = true;
  eng::vec3 stickAtResult{0, 0, 0};
  float wetWhenShown = 0;
  eng::Ref<eng::Object> window(&result->object());
  eng::Transform* drops = level->transform().Find("Stream/Drops");
  ASSERT_NE(drops, nullptr);
  eng::Ref<eng::ParticleSystem> spray(drops->object().GetComponent<eng::ParticleSystem>());
  EXPECT_FALSE(spray.Get()->isEmitting());
  // Where the stream starts, a shape of its own shows; while it splashes on the stick, it is in view.
  eng::Transform* source = level->transform().Find("Stream/Source");
  ASSERT_NE(source, nullptr);
  std::vector<eng::MeshRenderer*> sourceParts;
  source->object().GetComponentsInChildren<eng::MeshRenderer>(sourceParts);
  ASSERT_FALSE(sourceParts.empty());
  eng::Ref<eng::ParticleSystem> stream(level->transform().Find("Stream")->object().GetComponent<eng::ParticleSystem>());
  int streamInViewAtSplash = -1;
  bool sourceInViewAtSplash = false, streamStartsAtTheSource = false;
  world.AddStageHook(eng::Stage::EndOfFrame, [&] {
    if (eng::ParticleSystem* s = spray.Get(); s && s->isEmitting() && !splashed && stream.Get()) {
      eng::Camera* camera = eng::Camera::Main(world);
      auto inView = [camera](eng::vec3 p) {
        eng::vec3 v = camera->WorldToViewportPoint(p);
        return v.z > 0 && v.x > 0 && v.x < 1 && v.y > 0 && v.y < 1;
      };
      streamInViewAtSplash = 0;
      const eng::mat4 toWorld = stream->simulationToWorld();
      for (int i = 0; i < stream->particleCount(); ++i)
        streamInViewAtSplash += inView(eng::vec3(toWorld * eng::vec4(stream->liveParticles()[i].position, 1)));
      const eng::vec3 mouth = stream->transform().position();
      sourceInViewAtSplash = true;
      for (eng::MeshRenderer* part : sourceParts) {
        const eng::Bounds b = part->WorldBounds();
        sourceInViewAtSplash = sourceInViewAtSplash && inView(b.center());
        const eng::vec3 margin(0.03f);
        streamStartsAtTheSource = streamStartsAtTheSource || (glm::all(glm::greaterThanEqual(mouth, b.min - margin)) &&
                                                              glm::all(glm::lessThanEqual(mouth, b.max + margin)));
      }
    }
    if (eng::ParticleSystem* s = spray.Get()) splashed = splashed || s->isEmitting();
    if (eng::Object* w = window.Get(); w && w->activeSelf() && !resultShown) {
      resultShown = true;
      wetWhenShown = PeeParticleControl::PeeTime;
      eng::Transform& stick = *w->transform().parent();
      stickAtResult = stick.localPosition();
      dragOnAtResult = stick.object().GetComponent<DragDrop>()->Enabled();
    }
  });
  PlaythroughRunner runner(world, pointer);
  PlaythroughRunner::Result played = runner.Run(Script("PregnancyTest"), level);
  EXPECT_TRUE(played.ok) << played.message;
  EXPECT_TRUE(resultShown);
  EXPECT_TRUE(splashed) << "the splash starts where the stream lands";
  EXPECT_GT(streamInViewAtSplash, 20) << "the stream shows while the stick is held in it";
  EXPECT_TRUE(sourceInViewAtSplash);
  EXPECT_TRUE(streamStartsAtTheSource) << "the stream leaves from its source's shape";
  EXPECT_GE(wetWhenShown, LevelPregnancyTest::kWetSeconds);
  // The stick was taken out of the finger's reach and lifted up to show its window.
  EXPECT_FALSE(dragOnAtResult);
  EXPECT_NEAR(glm::distance(stickAtResult, eng::vec3(0.191f, 2.3f, -0.18f)), 0.0f, 1e-3f);
  EXPECT_EQ(GameLoop::CurrentCoin() - coinsBefore, number * 150 + 300);
  EXPECT_EQ(ConfettiControl::PlayCount, confettiBefore + 1);  // its own burst, none from the result screen
}

TEST_F(ShippedStoryLevel, WetTimeAddsUpOverSeveralPiecesAndNeverDrops) {
  LevelBase* level = BootAt("PregnancyTest");
  ASSERT_NE(level, nullptr);
  eng::Ref<LevelBase> alive(level);
  PlaythroughRunner runner(world, pointer);
  auto play = [&](const char* steps) {
    PlaythroughScript script;
    std::string error;
    ASSERT_TRUE(PlaythroughScript::Parse(eng::Json::parse(std::string(R"({"template": "PregnancyTest", "steps": )") +
                                                            steps + "}"),
                                         "t.json", script, error))
        << error;
    PlaythroughRunner::Result r = runner.Run(script, level);
    ASSERT_TRUE(r.ok) << r.message;
  };
  // The stick offered where the stream misses it: nothing counts.
  play(R"([{"until": "IsLevelPlayable", "timeout": 5}, {"wait": 3.5}])");
  EXPECT_EQ(PeeParticleControl::PeeTime, 0.0f);
  // Into the stream for a while, then out of it: the time stays where it was.
  play(R"([{"press": {"object": "StickRoot/Stick"}}, {"drag": {"to": {"object": "WetSpot"}, "seconds": 0.4}},
           {"wait": 2.0}, {"drag": {"to": {"point": [150, 2300]}, "seconds": 0.3}}, {"wait": 0.5}])");
  const float firstPiece = PeeParticleControl::PeeTime;
  EXPECT_GT(firstPiece, 0.0f);
  EXPECT_LT(firstPiece, LevelPregnancyTest::kWetSeconds);
  play(R"([{"wait": 1.5}])");
  EXPECT_EQ(PeeParticleControl::PeeTime, firstPiece);
  EXPECT_TRUE(LevelBase::IsLevelPlayable);
  // Back in: the pieces add up to the win.
  play(R"([{"drag": {"to": {"object": "WetSpot"}, "seconds": 0.3}}, {"until": "IsLevelPlayable == false", "timeout": 60},
           {"release": {}}])");
  EXPECT_GE(PeeParticleControl::PeeTime, LevelPregnancyTest::kWetSeconds);
  ASSERT_NE(alive.Get(), nullptr);
  EXPECT_TRUE(alive.Get()->isCompleted);
}


TEST_F(ShippedStoryLevel, TheStickCountsWhereverItIsSeenInTheStreamWithFeedback) {
  LevelBase* level = BootAt("PregnancyTest");
  ASSERT_NE(level, nullptr);
  ASSERT_TRUE(StepUntil([] { return LevelBase::IsLevelPlayable; }, 5));
  StepSeconds(3.5f);  // the stick is offered and the stream runs
  eng::Camera* cam = eng::Camera::Main(world);
  auto* stream = level->transform().Find("Stream")->object().GetComponent<eng::ParticleSystem>();
  eng::Transform* stick = level->transform().Find("StickRoot/Stick");
  eng::Transform* tip = level->transform().Find("StickRoot/Stick/test");
  ASSERT_TRUE(cam && stream && stick && tip);
  // A drop high up the drawn stream, far in front of the plane the stick is dragged in: the stick
  // laid over its picture is in the stream as the player sees it.
  std::vector<eng::Particle> drops(static_cast<size_t>(stream->maxParticles));
  const int n = stream->GetParticles(drops.data(), static_cast<int>(drops.size()));
  const eng::Particle* high = nullptr;
  for (int i = 0; i < n; ++i)
    if (drops[i].position.z < -0.9f && (!high || drops[i].position.y > high->position.y)) high = &drops[i];
  ASSERT_NE(high, nullptr) << "the stream is drawn";
  const eng::vec2 aim(cam->WorldToScreenPoint(high->position));
  const eng::vec2 grip(cam->WorldToScreenPoint(stick->position()));
  const eng::vec2 tipOffset = eng::vec2(cam->WorldToScreenPoint(tip->position())) - grip;
  const int lightBefore = eng::Haptics::Count(eng::HapticPreset::Light);
  pointer.Press(0, grip);
  pointer.Drag(0, aim - tipOffset, 0.4f);
  pointer.Wait(0, 1.5f);
  bool dripped = false;
  eng::Transform* splash = level->transform().Find("Stream/Drops");
  for (int i = 0; i < 110; ++i) {
    Step();
    dripped = dripped || (splash->object().GetComponent<eng::ParticleSystem>()->isEmitting() &&
                          glm::distance(splash->position(), tip->position()) < 0.5f);
  }
  EXPECT_GT(PeeParticleControl::PeeTime, 0.3f) << "held over the drawn stream, the stick gets wet";
  EXPECT_TRUE(dripped) << "the stick drips while it counts";
  EXPECT_GT(eng::Haptics::Count(eng::HapticPreset::Light), lightBefore) << "a light tick while it counts";
  pointer.Release(0);
  Step();
}

}  // namespace
}  // namespace cradle::test

namespace cradle::test {
namespace {

class StreamTest : public CoreFixture {
 protected:
  StreamTest() {
    eng::RegisterParticleComponents();
    RegisterStoryComponents();
  }
};

TEST_F(StreamTest, AHitWithoutPointsLeavesTheSplashAndOnlyTheStickCounts) {
  eng::Object& emitter = *world.CreateObject("Stream");
  emitter.AddComponent<eng::ParticleSystem>()->playOnAwake = false;
  eng::Object& splash = *world.CreateObject("Drops", &emitter.transform());
  splash.transform().SetLocalPosition({1, 2, 3});
  PeeParticleControl& stream = *emitter.AddComponent<PeeParticleControl>();
  eng::Object& stick = *world.CreateObject("test");
  eng::Object& bowl = *world.CreateObject("Bowl");
  Step();
  ASSERT_EQ(stream.drops.Get(), &splash);
  EXPECT_EQ(PeeParticleControl::PeeTime, 0.0f);

  struct Case {
    eng::Object* other;
    bool counts;
  } cases[] = {{&bowl, false}, {&stick, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.other->name());
    const float before = PeeParticleControl::PeeTime;
    // Reports of this frame carry no contact points for these objects.
    stream.OnParticleHit(*c.other);
    stream.OnParticleHit(*c.other);  // two reports in one frame still count one frame
    // The emitter sways, so its child's world point moves; where it sits on the emitter must not.
    eng::vec3 at = splash.transform().localPosition();
    EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z));
    EXPECT_EQ(at, eng::vec3(1, 2, 3));
    Step();
    EXPECT_NEAR(PeeParticleControl::PeeTime - before, c.counts ? kFrame : 0.0f, 1e-6f);
  }
  // The stream keeps swaying: its aim changes within the allowed ranges.
  for (int i = 0; i < 20; ++i) {
    eng::vec3 aim = stream.GetRandomPeeTarget();
    EXPECT_GE(aim.x, 8.0f);
    EXPECT_LE(aim.x, 15.0f);
    EXPECT_GE(aim.y, -20.0f);
    EXPECT_LE(aim.y, 20.0f);
  }
}

TEST_F(StreamTest, TheStickHintPulsesOnlyWhileNoFingerIsDown) {
  eng::Object& hint = *world.CreateObject("Visual");
  hint.transform().SetLocalScale(eng::vec3(2));
  hint.AddComponent<PregTestScalePingPong>();
  StepSeconds(0.5f);
  EXPECT_NEAR(hint.transform().localScale().x, 2.2f, 0.02f);  // at the top of the pulse
  Events::TouchBegin(0);
  StepSeconds(0.3f);
  EXPECT_NEAR(hint.transform().localScale().x, 2.0f, 1e-4f);
  StepSeconds(1.0f);
  EXPECT_NEAR(hint.transform().localScale().x, 2.0f, 1e-4f);  // stays at rest while touched
  Events::TouchEnd(0);
  StepSeconds(0.25f);
  EXPECT_GT(hint.transform().localScale().x, 2.05f);
}

}  // namespace
}  // namespace cradle::test
