// Touch and pointer input: backends push raw pointer events, the input stage turns them into this frame's
// touch list (phases, deltas, tap counts) and the primary pointer's down / held / up edges.
// Game code reads the static facade, which reads the current Input (the world makes its own current).
#pragma once
#include <deque>
#include <functional>
#include <glm/vec2.hpp>
#include <vector>

namespace eng {

/// What happened to a finger in this frame.
enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

/// One finger in this frame's touch list; pixels, origin bottom-left, y up.
struct Touch {
  int fingerId = 0;                      ///< stable while the finger is down; the mouse is finger 0
  TouchPhase phase = TouchPhase::Began;
  glm::vec2 position{0, 0};              ///< pixels
  glm::vec2 deltaPosition{0, 0};         ///< pixels moved since the previous frame's report; zero on Began
  float deltaTime = 0;                   ///< seconds since this finger last began or moved; zero on Began
  int tapCount = 1;                      ///< 1, or 2, 3 ... for quick repeated presses on the same spot
};

/// Raw event from a backend (SDL mouse/finger, headless script): pixels, origin bottom-left, y up.
/// Edges of the screen that a notch, rounded corners or system bars cover, in pixels.
struct ScreenInsets {
  float left = 0, right = 0, top = 0, bottom = 0;
};

struct PointerEvent {
  enum class Kind { Down, Move, Up, Cancel } kind = Kind::Down;
  int fingerId = 0;                      ///< >= 0; the mouse is finger 0
  glm::vec2 position{0, 0};              ///< pixels; Up and Cancel may leave it NaN to keep the last position
};

class Input;

/// A source of raw pointer events polled once per frame before the input stage (SDL backend, headless script).
class InputSource {
 public:
  virtual ~InputSource() = default;
  /// Pushes the events of this frame into `input`; times in seconds of the unscaled clock.
  virtual void Feed(Input& input, double unscaledTime, float unscaledDeltaTime) = 0;
};

class Input {
 public:
  /// An input with no fingers; its storage is reserved up front so steady frames do not allocate.
  Input();
  /// Stops being current if it is.
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  /// The instance the static facade reads (a process-wide empty one when none is set).
  static Input& Current();
  /// Makes `input` current; null goes back to the process-wide empty instance.
  static void SetCurrent(Input* input);

  /// Queues a raw event for the next BeginFrame; bad events are dropped with a debug line.
  void Push(const PointerEvent& event);
  /// Input stage: turns queued events into this frame's touch list and pointer edges, then calls pointer listeners.
  void BeginFrame(float unscaledDeltaTime);
  /// Opens a physics step: PointerDown / PointerUp now read edges latched since the last step.
  void BeginPhysicsStep();
  /// Closes the physics step; the edges it saw are spent.
  void EndPhysicsStep();
  /// Forgets every finger, queued event and edge without reporting them; hooks and listeners stay.
  void Reset();

  /// Number of touches in this frame's list.
  static int TouchCount();
  /// Touch `index` of this frame's list (sorted by finger id); out of range, a cancelled touch of finger -1.
  static const Touch& GetTouch(int index);
  /// This frame's touch list, sorted by finger id.
  static const std::vector<Touch>& Touches();

  /// Primary pointer (the lowest finger id in the list; the mouse is finger 0) position in pixels; kept after release.
  static glm::vec2 PointerPosition();
  /// The primary pointer went down this frame (inside a physics step: since the previous step).
  static bool PointerDown();
  /// The primary pointer is down (Began, Moved or Stationary).
  static bool PointerHeld();
  /// The primary pointer was lifted or cancelled this frame (inside a physics step: since the previous step).
  static bool PointerUp();

  /// Sets the screen size in pixels for the whole process; non-positive sizes are ignored.
  static void SetScreenSize(int width, int height);
  /// Screen width in pixels (default 1242).
  static int ScreenWidth();
  /// Screen height in pixels (default 2688).
  static int ScreenHeight();
  /// Sets the screen's safe-area insets in pixels for the whole process (backends report them; tests
  /// simulate a notch); negative or non-finite values count as 0.
  static void SetSafeAreaInsets(const ScreenInsets& insets);
  /// The safe-area insets in pixels (all 0 on a desktop window and headless).
  static ScreenInsets SafeAreaInsets();

  /// Sets the process-wide test for "something drawn above the game takes touches here" (an ad): a
  /// touch that starts where it says true never reaches the game, to its lift. Null: nothing covers.
  static void SetScreenCover(std::function<bool(glm::vec2 position)> covered);

  /// Sets the current input's test for "this finger is over interface that blocks the game" (the UI module fills it).
  static void SetBlockingUiQuery(std::function<bool(int fingerId, glm::vec2 position)> query);
  /// True when the finger is in this frame's list and the blocking-interface test says it is over interface.
  static bool IsPointerOverBlockingUi(int fingerId);
  /// Adds a listener on the current input, called in BeginFrame for each Began, Ended and Canceled touch; returns its id.
  static int AddPointerListener(std::function<void(const Touch&)> listener);
  /// Removes a listener by id (safe from inside a listener); unknown ids are ignored.
  static void RemovePointerListener(int listenerId);

 private:
  // Everything known about one finger id across frames; touches_ is rebuilt from these each frame.
  struct Finger {
    int fingerId = 0;
    bool active = false;         // in the touch list: down, or lifted this frame
    bool deferring = false;      // the finger changed phase this frame; its later events wait a frame
    TouchPhase phase = TouchPhase::Began;
    glm::vec2 position{0, 0};
    glm::vec2 reportedPosition{0, 0};  // position in the previous frame's list
    float secondsSinceChange = 0;
    int tapCount = 0;
    double releaseTime = -1e9;   // unscaled time of the last Ended, for tap counting
    glm::vec2 releasePosition{0, 0};
  };
  struct Listener {
    int id = 0;
    bool removed = false;
    std::function<void(const Touch&)> callback;
  };

  void ApplyEvent(const PointerEvent& event);
  Finger* FindFinger(int fingerId);
  Finger* AllocateFinger(int fingerId);
  void CallListeners();

  std::vector<PointerEvent> pending_;   // pushed since the last BeginFrame (after events carried over)
  std::vector<PointerEvent> carried_;   // events that wait for the next frame
  std::vector<Finger> fingers_;
  std::vector<Touch> touches_;
  std::deque<Listener> listeners_;      // a deque so a listener added from a listener moves nothing
  std::function<bool(int, glm::vec2)> blockingUiQuery_;
  static std::function<bool(glm::vec2)>& ScreenCover();
  std::vector<int> coveredFingers_;  // fingers that went down on a screen cover; their events are dropped
  int nextListenerId_ = 1;
  bool dispatching_ = false;
  bool overflowLogged_ = false;
  double time_ = 0;                     // unscaled seconds summed from BeginFrame
  glm::vec2 pointerPosition_{0, 0};
  bool pointerHeld_ = false;
  bool frameDown_ = false, frameUp_ = false;      // edges of this frame
  bool latchedDown_ = false, latchedUp_ = false;  // edges no physics step has seen yet
  bool stepDown_ = false, stepUp_ = false;        // edges the running physics step reads
  bool inPhysicsStep_ = false;
};

}  // namespace eng
