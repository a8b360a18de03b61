// The world: owns the scene's objects, runs the frame, loads scenes, and delivers lifecycle events.
//
// One frame, in this order:
//   1. input                      (InputSource feeds raw events; Input builds the touch list)
//   2. pending Start callbacks    (components enabled since the last frame)
//   3. physics steps, 0..n        (each: PhysicsStep callbacks, Stage::PhysicsSimulate,
//                                  Stage::PhysicsContacts, Wait::PhysicsStep routines)
//   4. pending Start callbacks    (components enabled during the physics steps)
//   5. Update callbacks
//   6. routines                   (next frame, frames, seconds, until / while, waits on routines)
//   7. Stage::MainThreadQueue
//   8. Stage::Tweens
//   9. Stage::Animation
//  10. LateUpdate callbacks
//  11. OnIK callbacks, then Stage::IKSolve
//  12. Stage::Render
//  13. Wait::EndOfFrame routines, then Stage::EndOfFrame
//  14. deferred destroys (due ones), then a requested scene load
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/engine/Object.h"
#include "platform/engine/Routine.h"
#include "platform/engine/Time.h"

namespace eng {

class Input;
class InputSource;
class RoutineScheduler;

/// Points in the frame where engine modules (physics, tweens, renderer ...) hook their work.
enum class Stage { PhysicsSimulate, PhysicsContacts, MainThreadQueue, Tweens, Animation, IKSolve, Render, EndOfFrame, Count };

/// Where and how Instantiate places the copy.
struct InstantiateOptions {
  Transform* parent = nullptr;   ///< parent of the copy (null: a scene root)
  bool hidden = false;           ///< the copy starts inactive (shown later with SetActive(true))
  bool keepLocalPose = true;     ///< true: the original's local pose under the new parent
  bool setPose = false;          ///< place at `position` / `rotation` (world) instead
  vec3 position{0, 0, 0};
  quat rotation{1, 0, 0, 0};
};

/// Builds scene `buildIndex` into the world; false when there is no such scene.
using SceneBuilder = std::function<bool(World& world, int buildIndex)>;

class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  /// The most recently made world that still exists (the game has one; tests make their own).
  static World& Current();
  /// The same, or null when there is none.
  static World* CurrentOrNull();

  // ---- objects ----
  /// Makes an active, empty object (a scene root when `parent` is null).
  Object* CreateObject(std::string name, Transform* parent = nullptr);
  /// Makes an object in template space: never in the scene, never called back, kept across loads.
  Object* CreateTemplate(std::string name, Transform* parent = nullptr);
  /// Copies an object with its children and reflected component fields; references inside the
  /// copied hierarchy point at the copies. Callbacks run once the whole copy exists.
  Object* Instantiate(const Object& original, const InstantiateOptions& options = {});
  /// Destroys an object and its children at the end of this frame (or after `delaySeconds` of game time).
  void Destroy(Object* object, float delaySeconds = 0);
  /// Destroys one component at the end of this frame (or after `delaySeconds` of game time).
  void Destroy(Component* component, float delaySeconds = 0);
  /// Destroys a template or an object under construction at once (loaders cleaning up).
  void DestroyNow(Object* object);
  /// Scene roots in order.
  const std::vector<Object*>& Roots() const { return roots_; }
  /// First object active in the hierarchy with this name (depth first over the roots), or null.
  Object* FindActive(std::string_view name) const;
  /// Object by path from the roots: "Root/Child/Grandchild", or null.
  Object* FindPath(std::string_view path) const;
  /// First active-and-enabled component of type T in the scene, or null.
  template <class T>
  T* FindComponent() const {
    for (Object* root : roots_)
      if (T* t = root->GetComponentInChildren<T>(); t && t->IsActiveAndEnabled()) return t;
    return nullptr;
  }
  /// Number of objects alive (scene and templates).
  size_t ObjectCount() const { return storage_.size(); }

  /// Holds back callbacks while `root` and its children are being built; End runs them.
  void BeginConstruction(Object& root);
  void EndConstruction(Object& root);

  // ---- scenes ----
  /// Sets the function that builds scenes by build index (the content loader installs one).
  void SetSceneBuilder(SceneBuilder builder) { sceneBuilder_ = std::move(builder); }
  /// Replaces the scene at the end of this frame: everything not kept across loads is destroyed.
  void LoadScene(int buildIndex);
  /// Replaces the scene now (start-up and tools; not from inside callbacks).
  bool LoadSceneNow(int buildIndex);
  /// Build index of the scene that is loaded (-1 before the first).
  int SceneIndex() const { return sceneIndex_; }
  /// Called after every scene load with the build index.
  void AddSceneLoadedListener(std::function<void(int)> listener) { sceneLoaded_.push_back(std::move(listener)); }

  // ---- the frame ----
  /// Runs the start-up moments and loads the first scene; the next Frame is the first. False when that
  /// scene could not be built (the world is then empty).
  bool Boot(int firstSceneIndex);
  /// Runs one frame of `unscaledDeltaTime` real seconds (clamped to >= 0).
  void Frame(float unscaledDeltaTime);
  /// Adds work at a stage; returns an id for RemoveStageHook.
  int AddStageHook(Stage stage, std::function<void()> hook);
  void RemoveStageHook(int id);
  /// The clock.
  TimeState& time() { return time_; }
  const TimeState& time() const { return time_; }
  /// The input model this world feeds.
  Input& input() { return *input_; }
  /// Where raw pointer events come from (SDL window, headless script); may be null.
  void SetInputSource(InputSource* source) { inputSource_ = source; }
  /// Routines of every component.
  RoutineScheduler& routines() { return *routines_; }
  /// Per-world state of an engine module (tweens, physics ...): made as T(World&) on first use,
  /// freed with the world after its objects, in reverse order of creation.
  template <class T>
  T& Module() {
    for (auto& m : modules_)
      if (m.type == std::type_index(typeid(T))) return *static_cast<T*>(m.instance.get());
    auto instance = std::make_shared<T>(*this);
    T& ref = *instance;
    modules_.push_back({std::type_index(typeid(T)), std::move(instance)});
    return ref;
  }
  /// The module if it was made, else null.
  template <class T>
  T* FindModule() const {
    for (auto& m : modules_)
      if (m.type == std::type_index(typeid(T))) return static_cast<T*>(m.instance.get());
    return nullptr;
  }

  // ---- application events ----
  /// Tells every active component and listener that the application paused or resumed.
  void NotifyPause(bool paused);
  /// Tells every active component and listener that the focus changed.
  void NotifyFocus(bool focused);
  /// Tells every active component and listener that the application quits, then saves the prefs.
  void NotifyQuit();

 private:
  friend class Object;
  friend class Component;
  friend class Transform;
  Object* NewObject(std::string name, Transform* parent, bool asTemplate);
  void AddRoot(Object* o);
  void RemoveRoot(Object* o);
  void SetActiveInHierarchy(Object& top, bool active);
  void EnableComponent(Component& c);
  void DisableComponent(Component& c);
  void Register(Component& c);
  void Unregister(Component& c);
  void RunPendingStarts();
  void RunHooks(Stage stage);
  void RunPhysicsStep();
  template <class Fn>
  void ForEachListed(int list, Fn&& fn);
  void CompactLists();
  void DestroyDue(bool all);
  void DestroyTree(Object* top);
  void DestroyComponentNow(Component* c);
  void RemoveFromStorage(Object* o);
  template <class Fn>
  void ForEachActiveComponent(Fn&& fn);

  TimeState time_;
  std::vector<std::unique_ptr<Object>> storage_;
  std::vector<Object*> roots_;
  // Components that get per-frame calls, one list per CallbackBits bit; removed entries are null
  // until the end of the frame so that iteration never shifts.
  std::vector<Component*> lists_[4];
  bool listsDirty_ = false;
  std::vector<Ref<Component>> pendingStarts_;
  struct PendingDestroy {
    Ref<Object> object;
    Ref<Component> component;
    double dueTime;
  };
  std::vector<PendingDestroy> pendingDestroys_;
  // The objects an activation change walks, kept between calls; a nested change (a callback switching
  // another object) appends its own after the outer one's and cuts them off again when done.
  std::vector<Ref<Object>> activationWalk_;
  struct Hook {
    int id;
    std::function<void()> fn;
    Stage stage;
  };
  std::vector<Hook> hooks_[static_cast<int>(Stage::Count)];
  std::vector<Hook> addedHooks_;  // added while hooks were running; appended afterwards
  int runningHooks_ = 0;
  bool hooksDirty_ = false;
  int nextHookId_ = 1;
  SceneBuilder sceneBuilder_;
  std::vector<std::function<void(int)>> sceneLoaded_;
  int sceneIndex_ = -1;
  int requestedScene_ = -1;
  bool booted_ = false;
  bool firstFrameDone_ = false;
  double physicsAccumulator_ = 0;
  std::unique_ptr<Input> input_;
  InputSource* inputSource_ = nullptr;
  std::unique_ptr<RoutineScheduler> routines_;
  World* previousCurrent_ = nullptr;
  struct ModuleSlot {
    std::type_index type;
    std::shared_ptr<void> instance;
  };
  std::vector<ModuleSlot> modules_;
};

}  // namespace eng
