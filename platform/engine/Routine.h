// Timed routines: C++20 coroutines owned by a component, resumed by the world at fixed frame stages.
//   Routine Level1::Run() { co_await Wait::Seconds(0.9f); ... co_await Wait::Until([&] { return done; }); }
// Starting one runs it at once up to its first wait. Conditions are checked once a frame, from the
// frame after the wait began. A routine dies with its object's deactivation or destruction.
#pragma once
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>

#include "platform/engine/coro.h"

namespace eng {

class Component;
class RoutineScheduler;

/// What a suspended routine waits for.
struct WaitState {
  enum class Kind : uint8_t { None, NextFrame, EndOfFrame, Frames, GameSeconds, RealSeconds, PhysicsStep, Until, While };
  Kind kind = Kind::None;
  int frames = 0;             // Frames: frames still to pass
  double untilTime = 0;       // GameSeconds / RealSeconds: absolute time to reach
  int64_t sinceFrame = 0;     // frame (or physics step, or end-of-frame) counter when the wait began
  std::function<bool()> condition;
};

/// Identifies one started routine; reads as not running once it ended or was stopped.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  /// True while the routine has not finished and was not stopped.
  bool IsRunning() const;
  /// Stops the routine (safe from inside it; it then ends at its next wait).
  void Stop() const;
  bool operator==(const RoutineHandle&) const = default;

 private:
  friend class RoutineScheduler;
  RoutineHandle(uint32_t index, uint32_t generation) : index_(index), generation_(generation) {}
  uint32_t index_ = 0;
  uint32_t generation_ = 0;
};

/// The return type of a routine coroutine. Not started until handed to Component::StartRoutine.
class Routine {
 public:
  struct promise_type {
    WaitState wait;
    uint32_t record = UINT32_MAX;  // scheduler slot once started
    Routine get_return_object() { return Routine(coro::coroutine_handle<promise_type>::from_promise(*this)); }
    coro::suspend_always initial_suspend() noexcept { return {}; }
    coro::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
    // Frames come from a pool of size classes (Routine.cpp), so starting a routine in a steady frame
    // allocates nothing.
    static void* operator new(std::size_t size);
    static void operator delete(void* frame, std::size_t size) noexcept;
  };
  using Handle = coro::coroutine_handle<promise_type>;

  Routine() = default;
  Routine(Routine&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  Routine& operator=(Routine&& other) noexcept;
  Routine(const Routine&) = delete;
  ~Routine();

  /// Awaiting a routine starts it under the awaiting routine's owner and waits for its end.
  struct ChildAwaiter {
    Handle child;
    bool await_ready() const noexcept { return false; }
    bool await_suspend(Handle parent);
    void await_resume() const noexcept {}
  };
  ChildAwaiter operator co_await() && { return ChildAwaiter{Release()}; }

  /// Hands the coroutine over (the caller owns it afterwards).
  Handle Release() {
    Handle h = handle_;
    handle_ = nullptr;
    return h;
  }

 private:
  explicit Routine(Handle h) : handle_(h) {}
  Handle handle_ = nullptr;
};

/// The awaitable every Wait:: function returns: it stores its wait in the routine's promise.
struct WaitAwaiter {
  WaitState state;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h);
  void await_resume() const noexcept {}
};

namespace Wait {
/// Resumes at the next frame's routine stage.
WaitAwaiter NextFrame();
/// Resumes at this frame's end (after rendering), or the next frame's if already past it.
WaitAwaiter EndOfFrame();
/// Resumes after `count` frames (1 = next frame).
WaitAwaiter Frames(int count);
/// Resumes once `seconds` of game time (scaled) have passed.
WaitAwaiter Seconds(float seconds);
/// Resumes once `seconds` of real (unscaled) time have passed.
WaitAwaiter RealSeconds(float seconds);
/// Resumes after the next physics step.
WaitAwaiter PhysicsStep();
/// Resumes at the first frame (after this one) where `condition` is true; checked once a frame.
WaitAwaiter Until(std::function<bool()> condition);
/// Resumes at the first frame (after this one) where `condition` is false; checked once a frame.
WaitAwaiter While(std::function<bool()> condition);
/// Resumes once another routine has ended or was stopped.
WaitAwaiter For(RoutineHandle other);
}  // namespace Wait

}  // namespace eng
