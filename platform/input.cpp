/*
 * Turns raw finger events, which may arrive at any time between frames, into one consistent set of
 * touches per frame. Push filters events into a queue, BeginFrame applies them to per-finger
 * records, rebuilds the sorted touch list from those records, derives the primary pointer's edges
 * and then calls the listeners. The static queries read the results from whichever instance is
 * current, while screen size, insets and the cover test are shared by the whole process. Physics
 * steps may run more or less often than frames, so edges are latched until a BeginPhysicsStep
 * collects them, and each step must be closed before the next BeginFrame.
 */
#include "platform/input.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <glm/geometric.hpp>

#include "platform/engine/Log.h"

namespace eng {
namespace {

constexpr size_t kMaxFingers = 16;            // more than any touch screen reports at once
constexpr size_t kReservedEvents = 64;        // a busy frame of a fast drag with a few fingers
constexpr size_t kMaxQueuedMoves = 1024;      // beyond this a stalled frame drops moves, never presses or lifts
constexpr size_t kMaxQueuedEvents = 4096;     // hard bound against a runaway source
constexpr double kMultiTapSeconds = 0.3;      // a press this soon after a lift continues the tap run...
constexpr float kMultiTapScreenFraction = 0.05f;  // ...when it is this close (fraction of the screen width)

// Not owned: whoever calls SetCurrent keeps the object alive, and the destructor clears this
// pointer when the current instance goes away.
Input* g_current = nullptr;
int g_screenWidth = 1242;
int g_screenHeight = 2688;
ScreenInsets g_safeAreaInsets;

bool IsFinite(glm::vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

bool IsLifted(TouchPhase phase) { return phase == TouchPhase::Ended || phase == TouchPhase::Canceled; }

const char* KindName(PointerEvent::Kind kind) {
  switch (kind) {
    case PointerEvent::Kind::Down: return "down";
    case PointerEvent::Kind::Move: return "move";
    case PointerEvent::Kind::Up: return "up";
    case PointerEvent::Kind::Cancel: return "cancel";
  }
  // Reached only when the enum holds a value outside its named kinds, for example after a cast
  // from an integer.
  return "unknown";
}

// Lets the static facade work with no current instance: queries find no touches. Setters called in
// that state, such as AddPointerListener, write to this shared object, and what they store does
// not move to an instance made current later.
Input& EmptyInput() {
  static Input input;
  return input;
}

}  // namespace

Input::Input() {
  // Both event buffers get the same capacity because BeginFrame swaps them.
  pending_.reserve(kReservedEvents);
  carried_.reserve(kReservedEvents);
  fingers_.reserve(kMaxFingers);
  touches_.reserve(kMaxFingers);
}

Input::~Input() {
  if (g_current == this) g_current = nullptr;
}

// A function-local static is built on first use, so code running during static initialization can
// set or read the cover without depending on the order of source files.
std::function<bool(glm::vec2)>& Input::ScreenCover() {
  static std::function<bool(glm::vec2)> cover;
  return cover;
}

Input& Input::Current() { return g_current ? *g_current : EmptyInput(); }

void Input::SetCurrent(Input* input) { g_current = input; }

void Input::Push(const PointerEvent& event) {
  // Negative ids must stay out of the list because GetTouch uses -1 to mark its out-of-range
  // result.
  if (event.fingerId < 0) {
    ENG_LOG_DEBUG("Input::Push: %s for negative finger id %d ignored", KindName(event.kind), event.fingerId);
    return;
  }
  // Up and Cancel pass without a finite position, since ApplyEvent can fall back to the finger's
  // last one; dropping them would leave the finger held.
  bool needsPosition = event.kind == PointerEvent::Kind::Down || event.kind == PointerEvent::Kind::Move;
  if (needsPosition && !IsFinite(event.position)) {
    ENG_LOG_DEBUG("Input::Push: %s of finger %d at a non-finite position ignored", KindName(event.kind),
                  event.fingerId);
    return;
  }
  auto covered = std::find(coveredFingers_.begin(), coveredFingers_.end(), event.fingerId);
  if (covered != coveredFingers_.end()) {
    // The lift ends the cover's claim on this id and is itself swallowed, because the game never
    // saw the press it belongs to.
    if (event.kind == PointerEvent::Kind::Up || event.kind == PointerEvent::Kind::Cancel) coveredFingers_.erase(covered);
    if (event.kind != PointerEvent::Kind::Down) return;
  }
  // The cover is asked only at a press, so a finger that starts on the game and slides onto the
  // cover keeps reporting its moves and its lift.
  if (event.kind == PointerEvent::Kind::Down && ScreenCover() && ScreenCover()(event.position)) {
    if (covered == coveredFingers_.end()) coveredFingers_.push_back(event.fingerId);
    ENG_LOG_DEBUG("Input::Push: finger %d went down on an ad; the game does not see it", event.fingerId);
    return;
  }
  // With 1024 events of any kind waiting, a move is dropped but a press or lift is still queued,
  // up to 4096. Losing a move costs only an intermediate position, while losing a lift would leave
  // a finger stuck down.
  size_t limit = event.kind == PointerEvent::Kind::Move ? kMaxQueuedMoves : kMaxQueuedEvents;
  if (pending_.size() >= limit) {
    if (!overflowLogged_) {
      ENG_LOG_DEBUG("Input::Push: %zu events queued without a frame; %s of finger %d and later ones dropped",
                    pending_.size(), KindName(event.kind), event.fingerId);
      overflowLogged_ = true;
    }
    return;
  }
  pending_.push_back(event);
}

void Input::BeginFrame(float unscaledDeltaTime) {
  assert(!inPhysicsStep_ && "Input::BeginFrame inside a physics step");
  float dt = unscaledDeltaTime;
  // A single NaN or infinity added to time_ would stay in it for good and break the tap timing of
  // later presses.
  if (!std::isfinite(dt) || dt < 0) {
    ENG_LOG_DEBUG("Input::BeginFrame: frame time %g is not a non-negative number; 0 used", dt);
    dt = 0;
  }
  time_ += dt;
  overflowLogged_ = false;

  // Touches lifted last frame leave the list now; held ones start the frame unchanged.
  for (Finger& finger : fingers_) {
    finger.deferring = false;
    if (!finger.active) continue;
    if (IsLifted(finger.phase)) {
      // The record stays in fingers_ with its release time and place, which the next press of the
      // same id needs for its tap count.
      finger.active = false;
      continue;
    }
    finger.phase = TouchPhase::Stationary;
    finger.reportedPosition = finger.position;
    finger.secondsSinceChange += dt;
  }

  // Each finger changes phase at most once a frame, so a press and lift in one frame still shows
  // as Began then Ended; the events that would need a second change wait for the next frame.
  carried_.clear();
  // ApplyEvent appends to carried_ and not to pending_, so this iteration stays valid.
  for (const PointerEvent& event : pending_) ApplyEvent(event);
  // Carried events become the front of the next queue and later pushes land behind them, which
  // keeps each finger's events in order. A down, up and down queued together show as Began, Ended
  // and Began over three frames.
  pending_.swap(carried_);
  carried_.clear();

  touches_.clear();
  for (Finger& finger : fingers_) {
    if (!finger.active) continue;
    // Comparing after all events are applied merges several moves into one Moved, and a finger
    // that returns to its starting point stays Stationary. Exact comparison works because
    // reportedPosition was copied from position.
    if (finger.phase == TouchPhase::Stationary && finger.position != finger.reportedPosition) {
      finger.phase = TouchPhase::Moved;
    }
    Touch touch;
    touch.fingerId = finger.fingerId;
    touch.phase = finger.phase;
    touch.position = finger.position;
    touch.deltaPosition = finger.position - finger.reportedPosition;
    touch.deltaTime = finger.secondsSinceChange;
    touch.tapCount = finger.tapCount;
    touches_.push_back(touch);
    // Cleared after the copy into the list, so the time covers the whole rest before a move: with
    // frames of 0.02 s, a finger that first moves three frames after Began reports 0.06, and a
    // move in the following frame reports 0.02.
    if (finger.phase == TouchPhase::Moved) finger.secondsSinceChange = 0;
  }
  // Records lie in order of allocation; sorting puts the lowest id in front, where the primary
  // pointer is read.
  std::sort(touches_.begin(), touches_.end(),
            [](const Touch& a, const Touch& b) { return a.fingerId < b.fingerId; });

  frameDown_ = frameUp_ = false;
  pointerHeld_ = false;
  if (!touches_.empty()) {
    const Touch& primary = touches_.front();
    pointerPosition_ = primary.position;
    frameDown_ = primary.phase == TouchPhase::Began;
    frameUp_ = IsLifted(primary.phase);
    pointerHeld_ = !frameUp_;
  }
  // Accumulated with "or", so an edge from a frame without a physics step survives until the next
  // step.
  latchedDown_ = latchedDown_ || frameDown_;
  latchedUp_ = latchedUp_ || frameUp_;

  CallListeners();
}

// Applies one event to its finger's record, or postpones it. Once a finger has begun or ended in
// this frame, its remaining events are carried over whatever their kind, because letting a later
// one through would change their order.
void Input::ApplyEvent(const PointerEvent& event) {
  Finger* finger = FindFinger(event.fingerId);
  if (finger && finger->deferring) {
    carried_.push_back(event);
    return;
  }
  // A record may exist for a finger that is up, so finding one does not mean the finger is down.
  bool held = finger && finger->active;
  switch (event.kind) {
    case PointerEvent::Kind::Down: {
      if (held) {
        ENG_LOG_DEBUG("Input: down for finger %d that is already down; taken as a move", event.fingerId);
        finger->position = event.position;
        return;
      }
      if (!finger) finger = AllocateFinger(event.fingerId);
      if (!finger) {
        ENG_LOG_DEBUG("Input: down for finger %d ignored; %zu fingers are already down", event.fingerId,
                      kMaxFingers);
        return;
      }
      float multiTapDistance = kMultiTapScreenFraction * static_cast<float>(g_screenWidth);
      // Time is measured between the frames that applied the lift and the press. At a width of
      // 1242 the allowed distance is 62.1 pixels: a press 0.25 s after the lift and 40 pixels away
      // raises the count from 1 to 2, one 80 pixels away restarts it at 1. A new record's release
      // time of -1e9 also gives 1.
      bool continuesTaps = time_ - finger->releaseTime <= kMultiTapSeconds &&
                           glm::length(event.position - finger->releasePosition) <= multiTapDistance;
      finger->tapCount = continuesTaps ? finger->tapCount + 1 : 1;
      finger->active = true;
      finger->deferring = true;  // Began reports the press point; any motion after it shows next frame
      finger->phase = TouchPhase::Began;
      finger->position = event.position;
      finger->reportedPosition = event.position;
      finger->secondsSinceChange = 0;
      return;
    }
    case PointerEvent::Kind::Move:
      if (!held) {
        ENG_LOG_DEBUG("Input: move for finger %d that is not down ignored", event.fingerId);
        return;
      }
      finger->position = event.position;
      return;
    case PointerEvent::Kind::Up:
    case PointerEvent::Kind::Cancel: {
      bool up = event.kind == PointerEvent::Kind::Up;
      if (!held) {
        ENG_LOG_DEBUG("Input: %s for finger %d that is not down ignored", KindName(event.kind), event.fingerId);
        return;
      }
      if (IsFinite(event.position)) {
        finger->position = event.position;
      } else if (up) {
        ENG_LOG_DEBUG("Input: up for finger %d at a non-finite position; its last position used", event.fingerId);
      }
      finger->phase = up ? TouchPhase::Ended : TouchPhase::Canceled;
      finger->deferring = true;
      finger->releaseTime = up ? time_ : -1e9;  // a cancelled touch starts no tap run
      // Taken after the position update above, so the tap distance is measured from where the
      // finger really left.
      finger->releasePosition = finger->position;
      return;
    }
  }
  ENG_LOG_DEBUG("Input: event of unknown kind %d for finger %d ignored", static_cast<int>(event.kind),
                event.fingerId);
}

// Also returns idle records; callers check active themselves.
Input::Finger* Input::FindFinger(int fingerId) {
  for (Finger& finger : fingers_) {
    if (finger.fingerId == fingerId) return &finger;
  }
  return nullptr;
}

// Returns a record for an id that has none, or null when all 16 records belong to active fingers.
// The constructor reserved room for all of them, so push_back does not move records that pointers
// refer to.
Input::Finger* Input::AllocateFinger(int fingerId) {
  if (fingers_.size() < kMaxFingers) {
    fingers_.push_back(Finger{});
    fingers_.back().fingerId = fingerId;
    return &fingers_.back();
  }
  // Reuse the idle record lifted longest ago; its tap history belongs to another id and is dropped.
  Finger* oldest = nullptr;
  for (Finger& finger : fingers_) {
    if (finger.active) continue;
    if (!oldest || finger.releaseTime < oldest->releaseTime) oldest = &finger;
  }
  if (oldest) {
    *oldest = Finger{};
    oldest->fingerId = fingerId;
  }
  return oldest;
}

void Input::CallListeners() {
  if (listeners_.empty()) return;
  dispatching_ = true;
  // By index and by copy: a listener may add or remove listeners or reset the input.
  for (size_t t = 0; t < touches_.size(); ++t) {
    const Touch touch = touches_[t];
    if (touch.phase != TouchPhase::Began && !IsLifted(touch.phase)) continue;
    // The size is read again on each pass, so a listener added during a callback is also called
    // for the touch being dispatched.
    for (size_t i = 0; i < listeners_.size(); ++i) {
      if (!listeners_[i].removed) listeners_[i].callback(touch);
    }
  }
  dispatching_ = false;
  // Flagged entries are erased only here, when no callback is running and no index into the deque
  // is in use.
  listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(), [](const Listener& l) { return l.removed; }),
                   listeners_.end());
}

// Hands the latched edges to this step and empties the latch. A press and a lift from two frames
// without a step both show in the next one; of two steps in one frame, only the first sees the
// edge.
void Input::BeginPhysicsStep() {
  assert(!inPhysicsStep_ && "Input::BeginPhysicsStep twice without EndPhysicsStep");
  inPhysicsStep_ = true;
  stepDown_ = latchedDown_;
  stepUp_ = latchedUp_;
  latchedDown_ = latchedUp_ = false;
}

void Input::EndPhysicsStep() {
  inPhysicsStep_ = false;
  stepDown_ = stepUp_ = false;
}

// Tap history goes with the finger records, while the clock and the last pointer position stay. A
// finger still physically down is ignored until its next press, since its moves and lift find no
// record.
void Input::Reset() {
  coveredFingers_.clear();
  pending_.clear();
  carried_.clear();
  fingers_.clear();
  touches_.clear();
  pointerHeld_ = false;
  frameDown_ = frameUp_ = false;
  latchedDown_ = latchedUp_ = false;
  stepDown_ = stepUp_ = false;
}

int Input::TouchCount() { return static_cast<int>(Current().touches_.size()); }

// The reference points into the current list, so it must not be kept past the next BeginFrame or
// Reset.
const Touch& Input::GetTouch(int index) {
  const std::vector<Touch>& touches = Current().touches_;
  if (index < 0 || static_cast<size_t>(index) >= touches.size()) {
    ENG_LOG_DEBUG("Input::GetTouch: index %d out of range (%zu touches); a cancelled touch of finger -1 returned", index,
                  touches.size());
    // Finger -1 and Canceled, so code that acts on presses and lifts ignores it.
    static const Touch kEmptyTouch{-1, TouchPhase::Canceled, {0, 0}, {0, 0}, 0, 0};
    return kEmptyTouch;
  }
  return touches[static_cast<size_t>(index)];
}

const std::vector<Touch>& Input::Touches() { return Current().touches_; }

glm::vec2 Input::PointerPosition() { return Current().pointerPosition_; }

// Inside a step the frame's own edge is ignored, otherwise several steps in one frame would each
// react to the same press.
bool Input::PointerDown() {
  const Input& input = Current();
  return input.inPhysicsStep_ ? input.stepDown_ : input.frameDown_;
}

bool Input::PointerHeld() { return Current().pointerHeld_; }

bool Input::PointerUp() {
  const Input& input = Current();
  return input.inPhysicsStep_ ? input.stepUp_ : input.frameUp_;
}

void Input::SetScreenSize(int width, int height) {
  // One bad dimension rejects both, so width and height stay a matching pair. The width also
  // scales the multi-tap distance.
  if (width <= 0 || height <= 0) {
    ENG_LOG_DEBUG("Input::SetScreenSize: %d x %d ignored; keeping %d x %d", width, height, g_screenWidth,
                  g_screenHeight);
    return;
  }
  g_screenWidth = width;
  g_screenHeight = height;
}

void Input::SetSafeAreaInsets(const ScreenInsets& insets) {
  auto clean = [](float v) { return std::isfinite(v) && v > 0 ? v : 0.0f; };
  g_safeAreaInsets = {clean(insets.left), clean(insets.right), clean(insets.top), clean(insets.bottom)};
}

ScreenInsets Input::SafeAreaInsets() { return g_safeAreaInsets; }

int Input::ScreenWidth() { return g_screenWidth; }

int Input::ScreenHeight() { return g_screenHeight; }

void Input::SetScreenCover(std::function<bool(glm::vec2 position)> covered) { ScreenCover() = std::move(covered); }

void Input::SetBlockingUiQuery(std::function<bool(int fingerId, glm::vec2 position)> query) {
  Current().blockingUiQuery_ = std::move(query);
}

bool Input::IsPointerOverBlockingUi(int fingerId) {
  const Input& input = Current();
  if (!input.blockingUiQuery_) return false;
  // A finger lifted this frame is still in the list, so the question can be asked while handling
  // its Ended touch.
  for (const Touch& touch : input.touches_) {
    if (touch.fingerId == fingerId) return input.blockingUiQuery_(fingerId, touch.position);
  }
  return false;
}

int Input::AddPointerListener(std::function<void(const Touch&)> listener) {
  Input& input = Current();
  if (!listener) {
    ENG_LOG_DEBUG("Input::AddPointerListener: empty listener ignored");
    return 0;
  }
  // Ids start at 1, which leaves 0 free to mean that nothing was added.
  int id = input.nextListenerId_++;
  input.listeners_.push_back(Listener{id, false, std::move(listener)});
  return id;
}

void Input::RemovePointerListener(int listenerId) {
  Input& input = Current();
  for (auto it = input.listeners_.begin(); it != input.listeners_.end(); ++it) {
    if (it->id != listenerId) continue;
    if (input.dispatching_) {
      it->removed = true;  // erased once the dispatch is over; the running callback must stay alive
    } else {
      input.listeners_.erase(it);
    }
    return;
  }
}

}  // namespace eng
