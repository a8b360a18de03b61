/*
 * Shows and hides tips by scaling their holder objects between 0 and 1; a hidden holder stays
 * active at scale 0. ShowText and HideText first kill the tweens on a holder's transform, so the
 * latest call wins at that position while the other positions run on undisturbed.
 */
#include "game/core/SimpleTextController.h"

#include "platform/engine/Object.h"
#include "platform/tween.h"

eng::Ref<SimpleTextController> SimpleTextController::Instance;

namespace {
// Room for a tip's words in each label from the start, so that a longer tip in the middle of play
// does not grow the text on the heap.
constexpr size_t kTipCapacity = 64;

// The label must be the holder's first child; with any other layout the holder still pops, but its
// text is not set.
eng::Text* HolderLabel(eng::Object& holder) {
  eng::Transform* first = holder.transform().Child(0);
  return first ? first->object().GetComponent<eng::Text>() : nullptr;
}
}  // namespace

void SimpleTextController::OnEnable() {
  Instance = this;
  for (TextPosition p : {TextPosition::Top, TextPosition::MidTop, TextPosition::Bottom})
    if (eng::Object* holder = Holder(p))
      if (eng::Text* label = HolderLabel(*holder)) label->text.reserve(kTipCapacity);
}

eng::Object* SimpleTextController::Holder(TextPosition position) const {
  const char* name = position == TextPosition::MidTop ? "MidText" : position == TextPosition::Bottom ? "BottomText" : "TopText";
  eng::Transform* holder = transform().FindChild(name);
  return holder ? &holder->object() : nullptr;
}

void SimpleTextController::ShowText(float time, std::string_view text, TextPosition position) {
  eng::Object* holder = Holder(position);
  if (!holder) return;  // content without this holder shows no tip there
  eng::Transform& t = holder->transform();
  eng::Tween::KillAll(&t);
  t.SetLocalScale(eng::vec3(0));
  if (eng::Text* label = HolderLabel(*holder)) label->text = text;
  holder->SetActive(true);
  eng::Ref<eng::Object> ref(holder);
  // With time = 2 the tip is full size at 0.25 s, starts shrinking at 2.25 s and is gone at 2.5 s.
  // With time 0 or less it stays until HideText.
  eng::Tween::Scale(t, 1.0f, 0.25f).SetEase(eng::Ease::OutBack).SetUnscaled().OnComplete([ref, time] {
    eng::Object* h = ref.Get();
    if (h && time > 0) eng::Tween::Scale(h->transform(), 0.0f, 0.25f).SetDelay(time).SetUnscaled();
  });
}

void SimpleTextController::HideText() {
  for (TextPosition p : {TextPosition::Top, TextPosition::MidTop, TextPosition::Bottom}) {
    eng::Object* holder = Holder(p);
    if (!holder) continue;
    eng::Tween::KillAll(&holder->transform());
    eng::Tween::Scale(holder->transform(), 0.0f, 0.25f).SetUnscaled();
  }
}

void SimpleTextController::HideText(TextPosition) {}
