/*
 * Owns the objects of the game, drives them through each frame and decides when lifecycle
 * callbacks fire. Objects live in storage_, scene roots are also listed in roots_, and live
 * components with per-frame callbacks sit in lists_, which Frame walks. Activation fills those
 * lists and pendingStarts_; destruction takes components out again, usually from requests that
 * Frame settles at its end. Callbacks may create, switch or destroy things while a loop is
 * running, so loops go by index, hold Ref handles, or leave null holes that CompactLists closes
 * later. Boot loads the first scene, then Frame is called once per frame.
 */
#include "platform/engine/World.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/RoutineScheduler.h"
#include "platform/input.h"
#include "platform/prefs.h"

namespace eng {
namespace {
World* g_current = nullptr;
constexpr int kListUpdate = 0, kListLateUpdate = 1, kListPhysics = 2, kListIK = 3;
// Indexed by the kList constants above; lists_ and Component::listSlot_ use the same order, so all
// of them must change together.
constexpr uint32_t kListBits[4] = {kCallUpdate, kCallLateUpdate, kCallPhysicsStep, kCallIK};
// More steps than this in one frame means the simulation cannot keep up: the rest is dropped.
constexpr int kMaxPhysicsStepsPerFrame = 16;

// Objects below `top` (itself first, depth first); with `activeOnly`, inactive subtrees are skipped.
void CollectTree(Object& top, std::vector<Ref<Object>>& out, bool skipInactiveChildren) {
  out.push_back(&top);
  for (int i = 0; i < top.transform().ChildCount(); ++i) {
    Object& child = top.transform().Child(i)->object();
    // Only children are tested, so `top` is collected even when it is inactive itself. A child
    // switched off by its own flag is left out with everything below it.
    if (skipInactiveChildren && !child.activeSelf()) continue;
    CollectTree(child, out, skipInactiveChildren);
  }
}
}  // namespace

World::World() : input_(std::make_unique<Input>()), routines_(std::make_unique<RoutineScheduler>(time_)) {
  // Worlds form a chain: each remembers the one that was current before it, and the destructor
  // puts that one back. Nested worlds must therefore end in reverse order of creation.
  previousCurrent_ = g_current;
  g_current = this;
  Input::SetCurrent(input_.get());
  for (auto& list : lists_) list.reserve(256);
  pendingStarts_.reserve(64);
}

World::~World() {
  // The roots are copied because destroying them changes roots_. They go first, while routines_
  // still exists, since DestroyTree stops routines through it. Objects left in storage_, such as
  // templates, are then freed without OnDestroy. Modules go last, newest first, so objects can
  // still reach them while dying.
  std::vector<Object*> roots = roots_;
  for (Object* r : roots) DestroyTree(r);
  routines_.reset();
  storage_.clear();
  while (!modules_.empty()) modules_.pop_back();
  g_current = previousCurrent_;
  Input::SetCurrent(previousCurrent_ ? previousCurrent_->input_.get() : nullptr);
}

World& World::Current() {
  assert(g_current && "no world exists");
  return *g_current;
}

World* World::CurrentOrNull() { return g_current; }

// ---- objects ------------------------------------------------------------------------------------

Object* World::NewObject(std::string name, Transform* parent, bool asTemplate) {
  storage_.push_back(std::unique_ptr<Object>(new Object(*this, std::move(name))));
  Object* o = storage_.back().get();
  // The object knows its own slot, which lets RemoveFromStorage work without a search.
  o->storageIndex_ = storage_.size() - 1;
  // Anything made under a template becomes a template, whatever the caller asked for.
  o->isTemplate_ = asTemplate || (parent && parent->object().isTemplate());
  o->transform_.Attach(parent, -1);
  return o;
}

Object* World::CreateObject(std::string name, Transform* parent) {
  if (parent && parent->object().isTemplate()) {
    ENG_LOG_WARN("CreateObject: \"%s\" is made under a template and becomes part of it", name.c_str());
  }
  return NewObject(std::move(name), parent, false);
}

Object* World::CreateTemplate(std::string name, Transform* parent) { return NewObject(std::move(name), parent, true); }

void World::AddRoot(Object* o) {
  // Templates stay out of roots_, which hides them from FindActive and FindPath and keeps them
  // alive when LoadSceneNow destroys the roots.
  if (!o->isTemplate_) roots_.push_back(o);
}

void World::RemoveRoot(Object* o) {
  auto it = std::find(roots_.begin(), roots_.end(), o);
  if (it != roots_.end()) roots_.erase(it);
}

void World::RemoveFromStorage(Object* o) {
  size_t i = o->storageIndex_;
  assert(i < storage_.size() && storage_[i].get() == o);
  // Removal swaps with the last entry, so storage order is not creation order. With 5 objects and
  // slot 1 dying, the object in slot 4 moves to slot 1 and its storageIndex_ becomes 1. The dying
  // object is held aside until storage_ is consistent again, and only then is its destructor run.
  std::unique_ptr<Object> dying = std::move(storage_[i]);
  if (i + 1 != storage_.size()) {
    storage_[i] = std::move(storage_.back());
    storage_[i]->storageIndex_ = i;
  }
  storage_.pop_back();
  dying.reset();
}

void World::BeginConstruction(Object& root) { root.underConstruction_ = true; }

void World::EndConstruction(Object& root) {
  // A second call does nothing. If the root is inactive in the hierarchy no callbacks run here;
  // they come with its later activation.
  if (!root.underConstruction_) return;
  root.underConstruction_ = false;
  if (root.activeInHierarchy()) SetActiveInHierarchy(root, true);
}

Object* World::Instantiate(const Object& original, const InstantiateOptions& options) {
  struct Pair {
    Component* from;
    Component* to;
  };
  // Copying takes two passes. The first builds every object and component and notes the pairs; the
  // second copies fields. A field that refers to something in the original tree can then be
  // pointed at its copy, which already exists wherever it sits in the tree.
  std::vector<Pair> pairs;
  Object* copy = nullptr;
  // Builds the copy of `src` under `parent`, held back from callbacks through the copy's root.
  auto cloneTree = [&](auto& self, const Object& src, Transform* parent) -> Object* {
    Object* dst = NewObject(src.name(), parent, false);
    // The first object made is the root of the copy. Its construction flag holds back the whole
    // tree until EndConstruction.
    if (!copy) {
      copy = dst;
      dst->underConstruction_ = true;
    }
    dst->activeSelf_ = src.activeSelf_;
    dst->transform_.localPosition_ = src.transform_.localPosition_;
    dst->transform_.localRotation_ = src.transform_.localRotation_;
    dst->transform_.localScale_ = src.transform_.localScale_;
    for (const auto& c : src.components_) {
      if (c->destroyed_) continue;
      if (!c->factory_) {
        ENG_LOG_WARN("Instantiate: component on \"%s\" cannot be copied (no default constructor)", src.name().c_str());
        continue;
      }
      dst->Attach(c->factory_(), c->callbacks_, c->factory_);
      Component* made = dst->components_.back().get();
      made->enabled_ = c->enabled_;
      pairs.push_back({c.get(), made});
    }
    for (Transform* child : src.transform_.children_) self(self, child->object(), &dst->transform_);
    return dst;
  };
  cloneTree(cloneTree, original, options.parent);

  FieldContext context;
  context.file = "Instantiate(" + original.name() + ")";
  context.root = copy;
  Object& originalRoot = const_cast<Object&>(original);
  for (const Pair& p : pairs) CopyFields(*p.from, originalRoot, *p.to, *copy, context);
  context.RunDeferred();
  for (const std::string& e : context.errors) ENG_LOG_WARN("%s", e.c_str());

  Transform& t = copy->transform_;
  // setPose wins over keepLocalPose. For an original root at x = 5 copied under an unrotated,
  // unscaled parent at x = 2, keeping the local pose puts the copy at world x = 7, while
  // keepLocalPose = false leaves it at world x = 5.
  if (options.setPose) {
    t.SetPosition(options.position);
    t.SetRotation(options.rotation);
  } else if (!options.keepLocalPose) {
    t.SetPosition(original.transform_.position());
    t.SetRotation(original.transform_.rotation());
  } else {
    // The local pose was written straight into the fields, so the transform has to be marked dirty
    // by hand.
    t.dirty_ = false;
    t.MarkDirty();
  }
  // Must come before EndConstruction, otherwise the callbacks of a hidden copy would run now
  // instead of when it is first shown.
  if (options.hidden) copy->activeSelf_ = false;
  EndConstruction(*copy);
  return copy;
}

void World::Destroy(Object* object, float delaySeconds) {
  if (!object || object->destroyRequested_) return;
  if (object->isTemplate_) {
    DestroyNow(object);
    return;
  }
  // A due time of -1 means the end of this frame; zero, negative and non-finite delays all end up
  // there. At game time 10 a delay of 2.5 gives 12.5, and since this is scaled time, a time scale
  // of 0 holds the destroy back.
  double due = delaySeconds > 0 && std::isfinite(delaySeconds) ? time_.gameTime + delaySeconds : -1.0;
  // Set only for destroys without a delay: further requests are then ignored and activation
  // changes pass the object over. A delayed request leaves the flag down, so a later immediate
  // Destroy can still overtake it.
  if (due < 0) object->destroyRequested_ = true;
  pendingDestroys_.push_back({object, nullptr, due});
}

void World::Destroy(Component* component, float delaySeconds) {
  if (!component || component->destroyed_) return;
  double due = delaySeconds > 0 && std::isfinite(delaySeconds) ? time_.gameTime + delaySeconds : -1.0;
  // Nothing on the component records the request, so it keeps getting its callbacks until the
  // entry comes due.
  pendingDestroys_.push_back({nullptr, component, due});
}

void World::DestroyNow(Object* object) {
  if (object) DestroyTree(object);
}

void World::DestroyDue(bool all) {
  for (size_t i = 0; i < pendingDestroys_.size();) {
    PendingDestroy p = pendingDestroys_[i];
    if (!all && p.dueTime > time_.gameTime) {
      ++i;
      continue;
    }
    // The entry is copied and erased before anything is destroyed, because callbacks may queue
    // more destroys and reallocate the vector. The index stays put, as the next entry has moved
    // into this slot. Requests added meanwhile that are already due are handled in this same pass.
    pendingDestroys_.erase(pendingDestroys_.begin() + static_cast<long>(i));
    if (Object* o = p.object.Get()) DestroyTree(o);
    if (Component* c = p.component.Get()) DestroyComponentNow(c);
  }
}

void World::DestroyTree(Object* top) {
  std::vector<Ref<Object>> tree;
  // Inactive children are included, since they die too. All objects are flagged before the first
  // callback runs, so a callback cannot switch part of the dying tree back on through
  // SetActiveInHierarchy.
  CollectTree(*top, tree, false);
  for (auto& r : tree)
    if (Object* o = r.Get()) o->destroyRequested_ = true;
  // Disable first (OnDisable, routines stop), then OnDestroy, then free: every callback still
  // sees a whole hierarchy.
  for (auto& r : tree) {
    Object* o = r.Get();
    if (!o) continue;
    for (size_t i = 0; i < o->components_.size(); ++i) {
      Component* c = o->components_[i].get();
      DisableComponent(*c);
      routines_->StopAll(c);
    }
  }
  for (auto& r : tree) {
    Object* o = r.Get();
    if (!o) continue;
    for (size_t i = 0; i < o->components_.size(); ++i) {
      Component* c = o->components_[i].get();
      if (c->destroyed_) continue;
      c->destroyed_ = true;
      // OnDestroy is paired with OnCreate: a component that was never active in the hierarchy gets
      // neither.
      if (c->created_) c->OnDestroy();
      routines_->StopAll(c);  // OnDestroy may have started one
    }
  }
  top->transform_.Detach();
  tree.clear();
  // Collected afresh because callbacks may have added or moved children since the first walk.
  // Freeing runs backwards, so children go before their parents.
  CollectTree(*top, tree, false);
  for (auto it = tree.rbegin(); it != tree.rend(); ++it)
    if (Object* o = it->Get()) {
      // lists_ holds raw pointers, and CompactLists writes through them, so no slot may still name
      // a component when its object is freed.
      for (auto& c : o->components_) Unregister(*c);
      RemoveFromStorage(o);
    }
}

void World::DestroyComponentNow(Component* c) {
  if (c->destroyed_) return;
  DisableComponent(*c);
  routines_->StopAll(c);
  // Set before OnDestroy, so a nested destroy of the same component returns at the top.
  c->destroyed_ = true;
  if (c->created_) c->OnDestroy();
  routines_->StopAll(c);
  // Has to precede the erase below, which frees the component.
  Unregister(*c);
  auto& list = c->object_->components_;
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->get() == c) {
      list.erase(it);
      break;
    }
}

Object* World::FindActive(std::string_view name) const {
  auto search = [&](auto& self, Object& o) -> Object* {
    // Starting from the roots and stopping at each inactive object means that whatever is reached
    // has only active ancestors.
    if (!o.activeSelf_) return nullptr;
    if (o.name() == name) return &o;
    for (Transform* c : o.transform_.children_)
      if (Object* found = self(self, c->object())) return found;
    return nullptr;
  };
  for (Object* r : roots_)
    if (Object* found = search(search, *r)) return found;
  return nullptr;
}

Object* World::FindPath(std::string_view path) const {
  size_t slash = path.find('/');
  std::string_view first = path.substr(0, slash);
  for (Object* r : roots_) {
    // "Menu/Panel/Button" looks for a root named "Menu" and passes "Panel/Button" to its Find.
    // Roots may share a name: if the rest is not under the first one, the next is tried. Unlike
    // FindActive, inactive roots are considered too.
    if (r->name() != first) continue;
    if (slash == std::string_view::npos) return r;
    if (Object* found = r->Find(path.substr(slash + 1))) return found;
  }
  return nullptr;
}

// ---- activation ---------------------------------------------------------------------------------

void World::SetActiveInHierarchy(Object& top, bool active) {
  // The flag that changed must already be set, because the loop acts only on objects whose
  // activeInHierarchy matches `active`. Nested calls share the vector like a stack: if the outer
  // walk holds entries 0 to 4, a nested one appends from 5 and later cuts back to 5.
  const size_t begin = activationWalk_.size();
  CollectTree(top, activationWalk_, true);
  const size_t end = activationWalk_.size();
  for (size_t k = begin; k < end; ++k) {
    Object* o = activationWalk_[k].Get();  // by index: a nested change may grow the vector
    // A callback may have switched things again; only act on objects still in the new state.
    if (!o || o->destroyRequested_ || o->activeInHierarchy() != active) continue;
    for (size_t i = 0; i < o->components_.size(); ++i) {
      Component* c = o->components_[i].get();
      if (active) {
        EnableComponent(*c);
      } else {
        DisableComponent(*c);
        routines_->StopAll(c);
      }
      // A callback switched this object back, and the nested call has already dealt with its
      // components.
      if (o->activeInHierarchy() != active) break;
    }
  }
  activationWalk_.erase(activationWalk_.begin() + static_cast<std::ptrdiff_t>(begin), activationWalk_.end());
}

void World::EnableComponent(Component& c) {
  if (c.destroyed_) return;
  // OnCreate runs once, at the first activation of the object, even if the component itself is
  // disabled.
  if (!c.created_) {
    c.created_ = true;
    c.OnCreate();
  }
  // Tested after OnCreate because that callback may have disabled or destroyed the component,
  // switched its object off, or already made it live through a nested call.
  if (!c.enabled_ || c.destroyed_ || c.live_ || !c.object_->activeInHierarchy()) return;
  // Live and registered before OnEnable, so a component that disables itself there is taken out
  // properly by DisableComponent. Being listed does not bring Update yet: ForEachListed also waits
  // for started_.
  c.live_ = true;
  Register(c);
  if (!c.started_ && !c.startQueued_) {
    c.startQueued_ = true;
    pendingStarts_.push_back(&c);
  }
  c.OnEnable();
}

void World::DisableComponent(Component& c) {
  if (!c.live_) return;
  // Cleared before OnDisable, so switching off again from inside the callback does nothing.
  c.live_ = false;
  Unregister(c);
  c.OnDisable();
}

void World::Register(Component& c) {
  for (int l = 0; l < 4; ++l) {
    if (!(c.callbacks_ & kListBits[l]) || c.listSlot_[l] >= 0) continue;
    c.listSlot_[l] = static_cast<int32_t>(lists_[l].size());
    lists_[l].push_back(&c);
  }
}

void World::Unregister(Component& c) {
  for (int l = 0; l < 4; ++l) {
    if (c.listSlot_[l] < 0) continue;
    // The slot is nulled rather than erased, since a loop may be walking this list. If the
    // component is enabled again it gets a new slot at the end, beyond the count a running loop
    // took, so that pass does not call it twice.
    lists_[l][static_cast<size_t>(c.listSlot_[l])] = nullptr;
    c.listSlot_[l] = -1;
    listsDirty_ = true;
  }
}

void World::CompactLists() {
  if (!listsDirty_) return;
  for (int l = 0; l < 4; ++l) {
    auto& list = lists_[l];
    size_t out = 0;
    // Closes the holes and keeps the order: [A, null, C] becomes [A, C], and C's slot changes from
    // 2 to 1. It must not run while a list is being walked, because entries shift.
    for (size_t i = 0; i < list.size(); ++i) {
      if (!list[i]) continue;
      list[i]->listSlot_[l] = static_cast<int32_t>(out);
      list[out++] = list[i];
    }
    list.resize(out);
  }
  listsDirty_ = false;
}

template <class Fn>
void World::ForEachListed(int l, Fn&& fn) {
  const size_t count = lists_[l].size();  // components added meanwhile wait for their Start
  for (size_t i = 0; i < count; ++i) {
    // Read by index each time: a callback may register components and reallocate the list, or null
    // an entry still ahead.
    Component* c = lists_[l][i];
    if (c && c->live_ && c->started_) fn(*c);
  }
}

void World::RunPendingStarts() {
  // The size is read on every turn, so components enabled by a Start callback are started in this
  // same pass.
  for (size_t i = 0; i < pendingStarts_.size(); ++i) {
    Component* c = pendingStarts_[i].Get();
    if (!c) continue;
    c->startQueued_ = false;
    if (c->started_ || !c->live_) continue;  // queued again when next enabled
    // Set before Start, so a component that turns itself off and on inside Start is not queued a
    // second time.
    c->started_ = true;
    c->Start();
  }
  pendingStarts_.clear();
}

// ---- scenes -------------------------------------------------------------------------------------

void World::LoadScene(int buildIndex) { requestedScene_ = buildIndex; }

bool World::LoadSceneNow(int buildIndex) {
  // Cleared first, so a LoadScene call made by a callback or by the builder during this load is
  // kept for later.
  requestedScene_ = -1;
  std::vector<Object*> roots = roots_;
  for (Object* r : roots)
    if (!r->persistent_ && r->storageIndex_ < storage_.size() && storage_[r->storageIndex_].get() == r) DestroyTree(r);
  CompactLists();
  // Set before building, so code run by the builder already sees the new index. It stays set if
  // the build fails, and the listeners below are told in that case too.
  sceneIndex_ = buildIndex;
  bool built = sceneBuilder_ && sceneBuilder_(*this, buildIndex);
  if (!built) ENG_LOG_ERROR("scene %d could not be built; the world is empty", buildIndex);
  for (size_t i = 0; i < sceneLoaded_.size(); ++i) sceneLoaded_[i](buildIndex);
  return built;
}

// ---- the frame ----------------------------------------------------------------------------------

bool World::Boot(int firstSceneIndex) {
  Application::RunStartup(StartupMoment::AfterCodeLoaded);
  Application::RunStartup(StartupMoment::BeforeSplashScreen);
  Application::RunStartup(StartupMoment::BeforeSceneLoad);
  // OnCreate and OnEnable of the scene's active objects run within this load, but Start waits for
  // the first Frame.
  const bool built = LoadSceneNow(firstSceneIndex);
  Application::RunStartup(StartupMoment::AfterSceneLoad);
  booted_ = true;
  return built;
}

int World::AddStageHook(Stage stage, std::function<void()> hook) {
  int id = nextHookId_++;
  // A hook that adds hooks while hooks run must not resize the list under the running one.
  auto& target = runningHooks_ > 0 ? addedHooks_ : hooks_[static_cast<int>(stage)];
  target.push_back({id, std::move(hook), stage});
  return id;
}

void World::RemoveStageHook(int id) {
  for (auto it = addedHooks_.begin(); it != addedHooks_.end(); ++it)
    if (it->id == id) {
      addedHooks_.erase(it);
      return;
    }
  for (auto& list : hooks_)
    for (auto it = list.begin(); it != list.end(); ++it)
      if (it->id == id) {
        if (runningHooks_ > 0) {
          it->fn = nullptr;  // erased once no hook runs
          hooksDirty_ = true;
        } else {
          list.erase(it);
        }
        return;
      }
}

void World::RunHooks(Stage stage) {
  auto& list = hooks_[static_cast<int>(stage)];
  ++runningHooks_;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].fn) list[i].fn();
  --runningHooks_;
  // runningHooks_ counts nesting depth. Only the outermost call may change the lists, because an
  // outer loop could still be walking one of them.
  if (runningHooks_ > 0) return;
  if (hooksDirty_) {
    for (auto& l : hooks_) l.erase(std::remove_if(l.begin(), l.end(), [](const Hook& h) { return !h.fn; }), l.end());
    hooksDirty_ = false;
  }
  for (Hook& h : addedHooks_) hooks_[static_cast<int>(h.stage)].push_back(std::move(h));
  addedHooks_.clear();
}

void World::RunPhysicsStep() {
  time_.inPhysicsStep = true;
  // The step counters move first, so callbacks see the time of the step they belong to. Routines
  // resume after the contacts hooks and can use the results of the step.
  time_.physicsStepCount += 1;
  time_.physicsTime += time_.fixedDeltaTime;
  input_->BeginPhysicsStep();
  ForEachListed(kListPhysics, [](Component& c) { c.PhysicsStep(); });
  RunHooks(Stage::PhysicsSimulate);
  RunHooks(Stage::PhysicsContacts);
  routines_->RunPhysicsStage();
  input_->EndPhysicsStep();
  time_.inPhysicsStep = false;
}

void World::Frame(float unscaledDeltaTime) {
  // Negative, NaN and infinite times count as 0: the frame still runs, but no clock advances.
  float dt = std::isfinite(unscaledDeltaTime) && unscaledDeltaTime > 0 ? unscaledDeltaTime : 0.0f;
  time_.frameCount += 1;
  time_.unscaledDeltaTime = dt;
  time_.unscaledTime += dt;
  // Only the simulated time is cut. A frame of 1 s at time scale 2 adds the full 1 s to
  // unscaledTime, but 1/3 * 2, about 0.67 s, to gameTime.
  float simulated = std::min(dt, time_.maximumDeltaTime);
  time_.deltaTime = simulated * time_.timeScale;
  time_.gameTime += time_.deltaTime;

  if (inputSource_) inputSource_->Feed(*input_, time_.unscaledTime, dt);
  input_->BeginFrame(dt);

  bool first = !firstFrameDone_;
  if (first) Application::RunStartup(StartupMoment::BeforeFirstStart);
  RunPendingStarts();
  if (first) {
    firstFrameDone_ = true;
    Application::RunStartup(StartupMoment::FirstStart);
  }

  // Time scale 0 simply runs no steps; the fixed step itself never changes with the scale.
  physicsAccumulator_ += time_.deltaTime;
  // time() hands out the clock for direct writing, so the lower limit is applied here as well; a
  // step of 0 would never use up the accumulator.
  const double step = std::max(time_.fixedDeltaTime, 0.001f);
  int steps = 0;
  // The small tolerance lets a sum that rounding left just under one step still count as a step.
  while (physicsAccumulator_ + 1e-7 >= step) {
    if (steps == kMaxPhysicsStepsPerFrame) {
      // At time scale 2 a frame cut to 1/3 s adds about 0.667 s, enough for 33 steps of 0.02.
      // After 16 of them the remaining 0.347 s is discarded, so physicsTime falls behind gameTime
      // rather than burdening the following frames.
      physicsAccumulator_ = 0;
      break;
    }
    physicsAccumulator_ -= step;
    RunPhysicsStep();
    ++steps;
  }

  RunPendingStarts();
  ForEachListed(kListUpdate, [](Component& c) { c.Update(); });
  routines_->RunFrameStage();
  RunHooks(Stage::MainThreadQueue);
  RunHooks(Stage::Tweens);
  RunHooks(Stage::Animation);
  ForEachListed(kListLateUpdate, [](Component& c) { c.LateUpdate(); });
  ForEachListed(kListIK, [](Component& c) { c.OnIK(0); });
  RunHooks(Stage::IKSolve);
  RunHooks(Stage::Render);
  routines_->RunEndOfFrameStage();
  RunHooks(Stage::EndOfFrame);

  DestroyDue(false);
  // Follows the destroys, so the holes they leave are closed as well. No list is being walked at
  // this point, which the scene load below also relies on.
  CompactLists();
  if (requestedScene_ >= 0) LoadSceneNow(requestedScene_);
}

// ---- application events -------------------------------------------------------------------------

template <class Fn>
void World::ForEachActiveComponent(Fn&& fn) {
  // All roots are gathered before the first callback, since a callback may change roots_ or
  // destroy components. Each entry is checked again just before its call, so one that was switched
  // off or freed meanwhile is skipped.
  std::vector<Ref<Component>> live;
  for (Object* r : roots_) {
    std::vector<Component*> found;
    r->GetComponentsInChildren<Component>(found);
    for (Component* c : found)
      if (c->live_) live.push_back(c);
  }
  for (auto& ref : live)
    if (Component* c = ref.Get(); c && c->live_) fn(*c);
}

void World::NotifyPause(bool paused) {
  // Components hear of the change before the application's listeners do; focus and quit follow the
  // same order.
  ForEachActiveComponent([paused](Component& c) { c.OnPause(paused); });
  Application::NotifyPause(paused);
}

void World::NotifyFocus(bool focused) {
  ForEachActiveComponent([focused](Component& c) { c.OnFocus(focused); });
  Application::NotifyFocus(focused);
}

void World::NotifyQuit() {
  ForEachActiveComponent([](Component& c) { c.OnQuit(); });
  Application::NotifyQuit();
  // Saved last, so that values written by OnQuit callbacks and quit listeners are included.
  Prefs::Save();
}

}  // namespace eng
