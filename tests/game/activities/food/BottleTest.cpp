/*
 * Tests how the shipped baby bottle keeps its milk level, reports changes and carries its head.
 * SetUp collects the values passed to onMilkFillChanged in reports, which the tests compare with
 * the bottle's own readings. Settle waits out the fill animation, so readings are taken after it
 * has ended. The last test uses a bare bottle with nothing wired to it.
 */
#include "game/activities/food/Bottle.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/engine/Content.h"
#include "platform/engine/Object.h"
#include "tests/game/activities/ActivityFixture.h"

namespace cradle::test {
namespace {

// The shipped bottle prefab: a full bottle that closes itself when it starts.
class BottleTest : public ActivityFixture {
 protected:
  void SetUp() override {
    eng::ContentResult result = eng::Content::InstantiateFile(world, "Prefabs/Kitchen/BabyBottle");
    ASSERT_TRUE(result.errors.empty()) << result.errors.front();
    root = result.root();
    bottle = root->Find("Bottle")->GetComponent<S::Bottle>();
    ASSERT_NE(bottle, nullptr);
    // The listener must be in place before the first Step, because the bottle reports its starting
    // milk during it.
    bottle->onMilkFillChanged = [this](float v) { reports.push_back(v); };
    Step();
  }
  void Settle() { StepSeconds(FillMesh::kTweenSeconds + 0.05f); }

  eng::Object* root = nullptr;
  S::Bottle* bottle = nullptr;
  std::vector<float> reports;
};

TEST_F(BottleTest, StartsFullAndClosedAndReportsItsMilkAtOnce) {
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_FLOAT_EQ(reports[0], 1.0f);
  EXPECT_FLOAT_EQ(bottle->currentMilk(), 1.0f);
  EXPECT_FLOAT_EQ(bottle->milkRatio(), 1.0f);
  ASSERT_TRUE(bottle->IsClosed());
  eng::Object* head = root->Find("Bottle/Head");
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->transform().localPosition(), bottle->headPlace);

  // The head moves with the bottle until it is taken off.
  bottle->transform().SetPosition({1, 0, 0});
  EXPECT_NEAR(glm::distance(head->transform().position(), eng::vec3(1, 0, 0) + bottle->headPlace), 0, 1e-5f);
  bottle->Open();
  EXPECT_FALSE(bottle->IsClosed());
  bottle->transform().SetPosition({2, 0, 0});
  // Once opened, the head stays where it was, at x = 1, while the bottle moves on to 2.
  EXPECT_NEAR(head->transform().position().x, 1, 1e-5f);
  bottle->Close();
  EXPECT_TRUE(bottle->IsClosed());
}

TEST_F(BottleTest, DrinkingLowersTheMilkAndEveryChangeIsPassedOn) {
  // The third case takes 0.46 from 0.5, and the remaining 0.04 counts as empty. The fourth drinks
  // from an empty bottle, which must not report again.
  struct Case {
    float decrease, milk;
  } cases[] = {{0.25f, 0.75f}, {0.25f, 0.5f}, {0.46f, 0.0f}, {0.1f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.milk);
    const size_t before = reports.size();
    // Read before drinking, since afterwards the case that empties the bottle would look empty too
    // and its report would not be expected.
    const bool wasEmpty = bottle->currentMilk() <= 0;
    bottle->DecreaseMilk(c.decrease);
    Settle();
    EXPECT_NEAR(bottle->currentMilk(), c.milk, 1e-5f);
    EXPECT_NEAR(bottle->milkRatio(), c.milk, 1e-5f);
    ASSERT_EQ(reports.size(), before + (wasEmpty ? 0 : 1));
    if (!wasEmpty) {
      EXPECT_NEAR(reports.back(), c.milk, 1e-5f);
    }
  }
  bottle->SetMilk(0.6f);
  Settle();
  bottle->IncreaseMilk(0.1f);
  // No Settle comes first: the report must carry the new value at the call itself.
  EXPECT_FLOAT_EQ(reports.back(), 0.7f);
}

TEST_F(BottleTest, ABottleWithoutMilkOrHeadSaysSoAndReadsEmpty) {
  eng::Object* o = world.CreateObject("Loose");
  auto* loose = o->AddComponent<S::Bottle>();
  Step();
  EXPECT_FLOAT_EQ(loose->currentMilk(), 0);
  EXPECT_FLOAT_EQ(loose->milkRatio(), 0);
  loose->DecreaseMilk(1);
  // With no head to put on, closing leaves the bottle open.
  loose->Close();
  EXPECT_FALSE(loose->IsClosed());
  bool named = false;
  for (const std::string& line : logLines) named |= line.find("Loose: no fillMesh set") != std::string::npos;
  EXPECT_TRUE(named);
}

}  // namespace
}  // namespace cradle::test
