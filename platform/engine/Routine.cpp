#include "platform/engine/Routine.h"

#include <array>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <mutex>
#include <new>
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#endif

#include "platform/engine/Component.h"
#include "platform/engine/Log.h"
#include "platform/engine/RoutineScheduler.h"
#include "platform/engine/World.h"

namespace eng {
namespace {
RoutineScheduler* CurrentScheduler() {
  World* w = World::CurrentOrNull();
  return w ? &w->routines() : nullptr;
}
// Times within this of the target count as reached, so that 0.9 s at 60 fps ends on frame 54.
constexpr double kTimeEpsilon = 1e-6;

// Routine frames by size class: ended frames wait in a free list for the next routine of their class,
// and new ones are cut from 64 KB chunks, so that only the first routine of the process (or one that
// finds the chunk full) goes to the heap. One pool for all threads, never freed (a world may end after
// static destruction began). A free frame's first bytes link it to the next; free frames and the uncut
// rest of a chunk stay poisoned under AddressSanitizer, so a resumed dead routine is still caught.
class FramePool {
 public:
  static constexpr std::size_t kGrain = 64, kClasses = 32;  // frames up to 2 KB are pooled
  static constexpr std::size_t kChunkBytes = 64 * 1024;

  void* Take(std::size_t size) {
    const std::size_t c = ClassOf(size);
    if (c >= kClasses) return ::operator new(size);
    const std::size_t bytes = (c + 1) * kGrain;
    std::lock_guard<std::mutex> lock(mutex_);
    Link* block = free_[c];
    if (block) {
      ASAN_UNPOISON_MEMORY_REGION(block, sizeof(Link));
      free_[c] = block->next;
    } else {
      if (static_cast<std::size_t>(end_ - next_) < bytes) NewChunk();
      block = reinterpret_cast<Link*>(next_);
      next_ += bytes;
    }
    ASAN_UNPOISON_MEMORY_REGION(block, bytes);
    return block;
  }
  void Give(void* frame, std::size_t size) {
    const std::size_t c = ClassOf(size);
    if (c >= kClasses) {
      ::operator delete(frame);
      return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    Link* block = static_cast<Link*>(frame);
    block->next = free_[c];
    free_[c] = block;
    ASAN_POISON_MEMORY_REGION(block, (c + 1) * kGrain);
  }

 private:
  struct Link {
    Link* next;
  };
  static std::size_t ClassOf(std::size_t size) { return size == 0 ? 0 : (size - 1) / kGrain; }
  void NewChunk() {
    // What is left of the old chunk (too little for this frame) stays unused. Chunks are linked so that they
    // stay reachable for the leak checker.
    auto* chunk = static_cast<Link*>(::operator new(kChunkBytes));
    chunk->next = chunks_;
    chunks_ = chunk;
    next_ = reinterpret_cast<std::byte*>(chunk) + kGrain;  // the first grain holds the link
    end_ = reinterpret_cast<std::byte*>(chunk) + kChunkBytes;
    ASAN_POISON_MEMORY_REGION(next_, static_cast<std::size_t>(end_ - next_));
  }
  std::mutex mutex_;
  std::array<Link*, kClasses> free_{};
  Link* chunks_ = nullptr;
  std::byte* next_ = nullptr;
  std::byte* end_ = nullptr;
};

FramePool& Frames() {
  static FramePool* pool = new FramePool;
  return *pool;
}
}  // namespace

void* Routine::promise_type::operator new(std::size_t size) { return Frames().Take(size); }

void Routine::promise_type::operator delete(void* frame, std::size_t size) noexcept { Frames().Give(frame, size); }

// Rethrows the exception in flight to learn its type. Returning normally lets the coroutine reach
// its final suspend, so Resume sees it as done and finishes it like any other.
void Routine::promise_type::unhandled_exception() {
  try {
    throw;
  } catch (const std::exception& e) {
    ENG_LOG_ERROR("routine ended by an exception: %s", e.what());
  } catch (...) {
    ENG_LOG_ERROR("routine ended by an unknown exception");
  }
}

Routine& Routine::operator=(Routine&& other) noexcept {
  if (this != &other) {
    if (handle_) handle_.destroy();
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

Routine::~Routine() {
  if (handle_) handle_.destroy();
}

bool Routine::ChildAwaiter::await_suspend(Handle parent) {
  RoutineScheduler* s = CurrentScheduler();
  if (!s) {
    // Release() already took the frame from its Routine, so nothing else would free it. Returning
    // false lets the parent continue without waiting.
    child.destroy();
    return false;
  }
  RoutineHandle h = s->Start(s->CurrentOwner(), child);
  if (!h.IsRunning()) return false;  // the child ended without waiting: go straight on
  WaitState& w = parent.promise().wait;
  w = WaitState{};
  w.kind = WaitState::Kind::Until;
  w.sinceFrame = s->FrameStamp();
  // The handle is captured by value and checked by generation, so reuse of the child's slot can't
  // prolong the wait. Slots are polled in index order: with the parent in slot 3 and the child in
  // slot 7, a child ending in frame 20's stage lets the parent go on in frame 21.
  w.condition = [h] { return !h.IsRunning(); };
  return true;
}

// Turns the relative wait into an absolute one: Seconds(2) awaited at game time 10 stores
// untilTime 12. Each kind must be stamped from the same counter that its stage compares against.
void WaitAwaiter::await_suspend(Routine::Handle h) {
  RoutineScheduler* s = CurrentScheduler();
  WaitState& w = h.promise().wait;
  w = std::move(state);
  if (!s) return;
  switch (w.kind) {
    case WaitState::Kind::PhysicsStep: w.sinceFrame = s->PhysicsStamp(); break;
    case WaitState::Kind::EndOfFrame: w.sinceFrame = s->EndOfFrameStamp(); break;
    case WaitState::Kind::GameSeconds:
      w.sinceFrame = s->FrameStamp();
      w.untilTime += s->GameTime();
      break;
    case WaitState::Kind::RealSeconds:
      w.sinceFrame = s->FrameStamp();
      w.untilTime += s->RealTime();
      break;
    default: w.sinceFrame = s->FrameStamp(); break;
  }
}

bool RoutineHandle::IsRunning() const {
  RoutineScheduler* s = CurrentScheduler();
  return s && s->IsRunning(*this);
}

void RoutineHandle::Stop() const {
  if (RoutineScheduler* s = CurrentScheduler()) s->Stop(*this);
}

namespace Wait {
static WaitAwaiter Make(WaitState::Kind kind) {
  WaitAwaiter a;
  a.state.kind = kind;
  return a;
}
WaitAwaiter NextFrame() { return Make(WaitState::Kind::NextFrame); }
WaitAwaiter EndOfFrame() { return Make(WaitState::Kind::EndOfFrame); }
WaitAwaiter Frames(int count) {
  WaitAwaiter a = Make(WaitState::Kind::Frames);
  a.state.frames = count < 1 ? 1 : count;
  return a;
}
WaitAwaiter Seconds(float seconds) {
  WaitAwaiter a = Make(WaitState::Kind::GameSeconds);
  // A NaN target would never compare as reached, so non-finite input becomes 0. Zero and negative
  // waits still last until the next frame, because Ready refuses the frame the wait began in.
  a.state.untilTime = std::isfinite(seconds) ? seconds : 0.0;
  return a;
}
WaitAwaiter RealSeconds(float seconds) {
  WaitAwaiter a = Make(WaitState::Kind::RealSeconds);
  a.state.untilTime = std::isfinite(seconds) ? seconds : 0.0;
  return a;
}
WaitAwaiter PhysicsStep() { return Make(WaitState::Kind::PhysicsStep); }
WaitAwaiter Until(std::function<bool()> condition) {
  WaitAwaiter a = Make(WaitState::Kind::Until);
  a.state.condition = std::move(condition);
  return a;
}
WaitAwaiter While(std::function<bool()> condition) {
  WaitAwaiter a = Make(WaitState::Kind::While);
  a.state.condition = std::move(condition);
  return a;
}
WaitAwaiter For(RoutineHandle other) {
  return Until([other] { return !other.IsRunning(); });
}
}  // namespace Wait

// ---- scheduler ----------------------------------------------------------------------------------

RoutineScheduler::~RoutineScheduler() {
  for (Record& r : records_)
    if (r.coroutine) r.coroutine.destroy();
}

RoutineHandle RoutineScheduler::Start(Component* owner, Routine::Handle coroutine) {
  if (!coroutine) return {};
  uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = static_cast<uint32_t>(records_.size());
    records_.push_back({});
  }
  Record& r = records_[index];
  r.coroutine = coroutine;
  r.owner = owner;
  r.alive = true;
  r.executing = false;
  r.stopRequested = false;
  coroutine.promise().record = index;
  ++running_;
  if (owner) ++owner->routineCount_;
  // Taken before Resume: a routine that ends at once bumps the generation, which leaves this
  // handle stale as intended. The reference r may also dangle afterwards, since the routine can
  // start others and grow records_.
  RoutineHandle handle(index, r.generation);
  Resume(index);
  return handle;
}

void RoutineScheduler::Resume(uint32_t index) {
  records_[index].executing = true;
  executingStack_.push_back(index);
  Routine::Handle h = records_[index].coroutine;
  // None acts as a marker: Wait awaiters and ChildAwaiter overwrite it when they suspend. If it is
  // still None after the resume, no stage could ever wake the routine, so it is ended.
  h.promise().wait.kind = WaitState::Kind::None;
  h.resume();
  executingStack_.pop_back();
  // records_ may have grown while the routine ran: index again.
  Record& r = records_[index];
  r.executing = false;
  if (!h.done() && !r.stopRequested && h.promise().wait.kind == WaitState::Kind::None)
    ENG_LOG_ERROR("a routine waited on something that is not a Wait:: awaiter; it was stopped");
  if (r.stopRequested || h.done() || h.promise().wait.kind == WaitState::Kind::None) Finish(index);
}

// Retires the slot completely before destroying the frame, because destructors run by destroy()
// may re-enter the scheduler and reuse the slot or grow records_. Hence the handle is copied out
// first and r is not used afterwards.
void RoutineScheduler::Finish(uint32_t index) {
  Record& r = records_[index];
  if (!r.alive) return;
  r.alive = false;
  --running_;
  if (r.owner) --r.owner->routineCount_;
  r.owner = nullptr;
  Routine::Handle h = r.coroutine;
  r.coroutine = nullptr;
  r.generation += 1;
  // Generation 0 is reserved for empty handles, so a counter wrapping past 4294967295 restarts at
  // 1.
  if (r.generation == 0) r.generation = 1;
  free_.push_back(index);
  // Destroying the frame runs the destructors of its locals, which may stop other routines.
  if (h) h.destroy();
}

void RoutineScheduler::Stop(RoutineHandle handle) {
  if (!IsRunning(handle)) return;
  Record& r = records_[handle.index_];
  // A running frame can't be destroyed under itself. This also covers a parent that is still
  // starting a child; Resume finishes the routine once control returns.
  if (r.executing) {
    r.stopRequested = true;  // it ends when it next suspends
  } else {
    Finish(handle.index_);
  }
}

void RoutineScheduler::StopAll(Component* owner) {
  if (!owner || owner->routineCount_ == 0) return;
  // The size and the record are read anew on each pass, since Finish can run destructors that
  // change records_.
  for (uint32_t i = 0; i < records_.size(); ++i) {
    Record& r = records_[i];
    if (!r.alive || r.owner != owner || r.stopRequested) continue;
    if (r.executing) {
      r.stopRequested = true;
    } else {
      Finish(i);
    }
  }
}

bool RoutineScheduler::IsRunning(RoutineHandle handle) const {
  if (handle.generation_ == 0 || handle.index_ >= records_.size()) return false;
  const Record& r = records_[handle.index_];
  return r.alive && !r.stopRequested && r.generation == handle.generation_;
}

Component* RoutineScheduler::CurrentOwner() const {
  if (executingStack_.empty()) return nullptr;
  // The innermost routine is on top: if slot 3 starts slot 7, the stack is 3, 7, and a child
  // awaited by slot 7 inherits slot 7's owner.
  return records_[executingStack_.back()].owner;
}

bool RoutineScheduler::Ready(const WaitState& w) const {
  using K = WaitState::Kind;
  // These kinds are stamped from other counters or not at all, so comparing them with frameCount
  // would mean nothing; ResumeCounted handles the first two.
  if (w.kind == K::PhysicsStep || w.kind == K::EndOfFrame || w.kind == K::None) return false;
  if (time_.frameCount <= w.sinceFrame) return false;  // never in the frame the wait began
  switch (w.kind) {
    case K::NextFrame: return true;
    // Frames(3) begun in frame 10 is ready in frame 13.
    case K::Frames: return time_.frameCount >= w.sinceFrame + w.frames;
    case K::GameSeconds: return time_.gameTime + kTimeEpsilon >= w.untilTime;
    case K::RealSeconds: return time_.unscaledTime + kTimeEpsilon >= w.untilTime;
    // An empty condition counts as met, for Until and While alike, so it can't block a routine
    // forever.
    case K::Until: return !w.condition || w.condition();
    case K::While: return !w.condition || !w.condition();
    default: return false;
  }
}

void RoutineScheduler::RunFrameStage() {
  // A new routine may also take a freed slot below this count; the frame check in Ready then holds
  // it back until the next frame.
  const size_t count = records_.size();  // routines started during this stage wait for the next
  for (uint32_t i = 0; i < count; ++i) {
    Record& r = records_[i];
    if (!r.alive || r.executing || r.stopRequested) continue;
    if (Ready(r.coroutine.promise().wait)) Resume(i);
  }
}

void RoutineScheduler::ResumeCounted(WaitState::Kind kind, int64_t counter) {
  const size_t count = records_.size();  // routines that wait again during this pass wait for the next
  for (uint32_t i = 0; i < count; ++i) {
    Record& r = records_[i];
    if (!r.alive || r.executing || r.stopRequested) continue;
    const WaitState& w = r.coroutine.promise().wait;
    if (w.kind == kind && w.sinceFrame < counter) Resume(i);
  }
}

// The counter rises before the comparison: a wait stamped 4 resumes in the pass that makes it 5,
// while one begun during that pass is stamped 5 and waits for 6.
void RoutineScheduler::RunPhysicsStage() { ResumeCounted(WaitState::Kind::PhysicsStep, ++physicsCounter_); }

void RoutineScheduler::RunEndOfFrameStage() { ResumeCounted(WaitState::Kind::EndOfFrame, ++endOfFrameCounter_); }

}  // namespace eng
