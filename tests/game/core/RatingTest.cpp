/*
 * Walks the rating prompt from request to closing: it is shown once, a slider value or a tap on a
 * star sets the rating, and submitting leads to the store page or just to a thank-you page. Most
 * tests go through LoadPrompt and then Request, and wait 0.3 s for the fade-in before tapping.
 * Opened addresses are collected in a list from the fixture, so the store step is checked by its
 * contents.
 */
#include "game/core/RatingRequester.h"

#include <gtest/gtest.h>

#include "fixtures/ui/FlowWorld.h"
#include "game/core/BackKey.h"
#include "sdk/foundation/RatePopup.h"
#include "sdk/foundation/TidepoolSettings.h"
#include "platform/prefs.h"

namespace {

using eng::Object;

class RatingTest : public flowtest::FlowWorld {
 protected:
  // A failed ASSERT in here leaves only this helper, not the calling test. The Step matters
  // because the prompt publishes its instance in Start, and Request returns false until then.
  void LoadPrompt() {
    world.CreateObject("BackKey")->AddComponent<BackKeyHandler>();  // as the game scene has
    root = Load("Prefabs/UI/RatingPrompt");
    ASSERT_NE(root, nullptr);
    prompt = root->GetComponent<RatingRequester>();
    Step();  // Start publishes the prompt
    ASSERT_EQ(RatingRequester::instance.Get(), prompt);
  }
  int StarsShown() {
    int n = 0;
    for (auto& star : prompt->stars) n += star->activeSelf() ? 1 : 0;
    return n;
  }
  bool PopupShown() { return Find(root, "Popup")->activeSelf(); }

  Object* root = nullptr;
  RatingRequester* prompt = nullptr;
};

TEST_F(RatingTest, WithoutAPromptRequestIsRefused) { EXPECT_FALSE(RatingRequester::Request()); }

TEST_F(RatingTest, ThePromptShowsOncePerInstallation) {
  LoadPrompt();
  EXPECT_FALSE(PopupShown());
  EXPECT_TRUE(RatingRequester::Request());
  EXPECT_TRUE(PopupShown());
  // The flag is stored as soon as the popup is shown, before the player answers, so dismissing it
  // with "not now" also counts as asked.
  EXPECT_EQ(eng::Prefs::GetInt("ratingRequested"), 1);
  StepSeconds(0.3f);
  EXPECT_FLOAT_EQ(prompt->Popup()->alpha, 1.0f);
  Tap(Find(root, "Popup/RateUs/NotNowButton"));
  StepSeconds(0.3f);
  EXPECT_FALSE(PopupShown());
  EXPECT_TRUE(RatingRequester::Request()) << "the prompt exists";
  EXPECT_FALSE(PopupShown()) << "but is not offered again";
}

TEST_F(RatingTest, SliderValueGivesTheRating) {
  LoadPrompt();
  // Five stars share the slider range 0 to 1, so each covers 1 / 5 = 0.2.
  EXPECT_FLOAT_EQ(prompt->areaPerStar, 0.2f);
  struct Case {
    float value;
    int32_t rating;
  } cases[] = {{0.59f, 3}, {1.0f, 5}, {0.0f, 1}, {0.2f, 2}, {0.99f, 5}, {-3.0f, 0}, {1e30f, 5}, {NAN, 1}};
  for (const Case& c : cases) {
    prompt->OnRatingChanged(c.value);
    EXPECT_EQ(prompt->givenRating, c.rating) << c.value;
    EXPECT_EQ(StarsShown(), c.rating);
  }
}

TEST_F(RatingTest, TappingTheStarsSetsTheRatingAndEnablesSubmit) {
  LoadPrompt();
  RatingRequester::Request();
  StepSeconds(0.3f);
  auto* submit = Find(root, "Popup/RateUs/SubmitButton")->GetComponent<eng::Button>();
  // Submit is locked until a rating has been chosen, so an untouched prompt cannot be sent.
  EXPECT_FALSE(submit->interactable);
  Tap(Find(root, "Popup/RateUs/Stars/Slot4"));
  EXPECT_EQ(prompt->givenRating, 4);
  EXPECT_EQ(StarsShown(), 4);
  EXPECT_TRUE(submit->interactable);
  Tap(Find(root, "Popup/RateUs/Stars/Slot2"));
  EXPECT_EQ(prompt->givenRating, 2);
}

TEST_F(RatingTest, LowRatingsThankWithoutTheStore) {
  LoadPrompt();
  RatingRequester::Request();
  StepSeconds(0.3f);
  // 0.5 / 0.2 = 2.5, so two whole areas plus one. Setting the value directly also unlocks the
  // submit button for the tap that follows.
  prompt->OnRatingChanged(0.5f);  // 3 stars
  Tap(Find(root, "Popup/RateUs/SubmitButton"));
  EXPECT_TRUE(opened.empty());
  EXPECT_FALSE(Find(root, "Popup/RateUs")->activeSelf());
  EXPECT_TRUE(Find(root, "Popup/ThankYou")->activeSelf());
  StepSeconds(2.0f);
  EXPECT_FALSE(PopupShown()) << "the prompt closes after the thank-you page";
}

TEST_F(RatingTest, HighRatingsOpenTheStorePage) {
  // One store identifier in the SDK's settings serves this prompt and the SDK's own rate popup.
  Tidepool::TidepoolSettings settings;
  settings.StoreId = "com.example.cradle";
  Tidepool::TidepoolSettings::SetInstance(settings);
  EXPECT_EQ(Tidepool::RatePopup::StorePageUrl(), "market://details?id=com.example.cradle");
  LoadPrompt();
  RatingRequester::Request();
  StepSeconds(0.3f);
  Tap(Find(root, "Popup/RateUs/Stars/Slot5"));
  Tap(Find(root, "Popup/RateUs/SubmitButton"));
  EXPECT_EQ(opened, (std::vector<std::string>{"market://details?id=com.example.cradle"}));
  settings.StoreId = "x y";  // a bad identifier never reaches the browser
  Tidepool::TidepoolSettings::SetInstance(settings);
  // Called directly because the submit page has already been left. The list must stay at one
  // entry.
  prompt->OnSubmitClicked();
  EXPECT_EQ(opened.size(), 1u);
  // The settings instance is static and would otherwise carry the bad identifier into later tests.
  Tidepool::TidepoolSettings::Unload();
}

TEST_F(RatingTest, BackKeyClosesThePromptUnlessTheGameIsSlowed) {
  LoadPrompt();
  RatingRequester::Request();
  StepSeconds(0.3f);
  eng::Time::SetTimeScale(0.5f);
  eng::Ui::NotifyBackKeyReleased();
  Step();
  EXPECT_TRUE(prompt->Popup()->blocksRaycasts) << "at time scale 0.5 the back key is ignored";
  // The same key release is repeated at normal speed, which shows that the time scale alone made
  // the difference.
  eng::Time::SetTimeScale(1);
  eng::Ui::NotifyBackKeyReleased();
  StepSeconds(0.3f);
  EXPECT_FALSE(PopupShown());
}

TEST_F(RatingTest, APromptWithoutStarsOrPagesIsSafe) {
  Object* canvas = world.CreateObject("Bare");
  canvas->AddComponent<eng::Canvas>();
  auto* bare = canvas->AddComponent<RatingRequester>();
  Step();
  // Without stars there is nothing to divide by, so one area spans the whole range: 0.7 / 1 has no
  // whole area, plus one gives a rating of 1.
  EXPECT_FLOAT_EQ(bare->areaPerStar, 1.0f);
  bare->OnRatingChanged(0.7f);
  EXPECT_EQ(bare->givenRating, 1);
  bare->OnSubmitClicked();
  bare->OnCancelClicked();
  EXPECT_FALSE(RatingRequester::Request()) << "no popup: nothing to show";
}

}  // namespace
