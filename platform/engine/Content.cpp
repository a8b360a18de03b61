/*
 * Turns JSON files into objects in a world. ReadAndBuild reads the text, BuildFile parses it and
 * sets up a temporary holder, and FileBuilder walks the document, creating objects, reading
 * component fields and copying prefabs. Loading a prefab can enter BuildFile again, and the shared
 * load stack links those nested builds. Most mistakes in content are recorded with a JSON pointer
 * and skipped, so one bad entry does not stop the rest. References are resolved after the whole
 * file is built, then the roots move to their final parent, and live callbacks come last.
 */
#include "platform/engine/Content.h"

#include <algorithm>
#include <initializer_list>
#include <optional>

#include "platform/engine/ComponentTypes.h"
#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"
#include "platform/engine/World.h"

namespace eng {
namespace {

enum class BuildMode { Template, Live };

// Files being built right now, outermost first: finds prefab cycles, bounds nesting, and lets the
// errors of a prefab file loaded on the way reach the result of the file that asked for it.
struct LoadFrame {
  std::string file;
  // Points at a local of the BuildFile call that pushed this frame, so it is valid only until that
  // call pops the frame.
  std::vector<std::string>* nestedErrors;
};
std::vector<LoadFrame>& LoadStack() {
  static std::vector<LoadFrame> stack;
  return stack;
}

// Returns a view into the argument, which must outlive it. "Prefabs/Mom.json" and "Prefabs/Mom"
// both give "Prefabs/Mom", so either spelling leads to the same file name in the cycle check.
std::string_view WithoutJsonExtension(std::string_view path) {
  if (path.size() >= 5 && path.substr(path.size() - 5) == ".json") path.remove_suffix(5);
  return path;
}

std::string FileNameOf(std::string_view path) { return std::string(WithoutJsonExtension(path)) + ".json"; }

// "Prefabs/Mom.json" -> "Mom": the default name of a file's root object.
std::string BaseName(const std::string& file) {
  std::string_view name = WithoutJsonExtension(file);
  size_t slash = name.rfind('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  // An empty last part, as in "Prefabs/.json", falls back to "Object".
  return name.empty() ? "Object" : std::string(name);
}

// One key as a JSON pointer token: '~' and '/' are escaped.
std::string Token(std::string_view key) {
  std::string out;
  // Each source character is handled once, so the '~' of an added escape is not escaped again:
  // "a/b~c" becomes "a~1b~0c".
  for (char ch : key) {
    if (ch == '~') {
      out += "~0";
    } else if (ch == '/') {
      out += "~1";
    } else {
      out += ch;
    }
  }
  return out;
}

// Counts o and its descendants. The component count is added to the argument, so the caller starts
// it at 0: a bare root with two childless children of 2 components each returns 3 and adds 4.
int CountTree(const Object& o, int& components) {
  int objects = 1;
  components += o.ComponentCount();
  for (int i = 0; i < o.transform().ChildCount(); ++i) objects += CountTree(o.transform().Child(i)->object(), components);
  return objects;
}

// Holds the state of one file's build: the error and reference context, and the running object and
// component counts. It edits the parsed document as it goes (ReadComponent erases keys), so a
// document can be built only once.
class FileBuilder {
 public:
  FileBuilder(World& world, const std::string& file, BuildMode mode) : world_(world), mode_(mode) { context_.file = file; }

  FieldContext& context() { return context_; }

  void BuildScene(Json& doc, Transform& holder) {
    if (!doc.is_object()) {
      context_.Error("", std::string("expected a scene {\"objects\": [...]}, got ") + doc.type_name());
      return;
    }
    CheckKeys(doc, "", {"objects"});
    auto objects = doc.find("objects");
    if (objects == doc.end()) {
      context_.Error("", "expected \"objects\": [...]");
      return;
    }
    if (!objects->is_array()) {
      context_.Error("/objects", std::string("expected an array of objects, got ") + objects->type_name());
      return;
    }
    // A null result is ignored: a broken entry has reported itself, and its siblings are still
    // built.
    for (size_t i = 0; i < objects->size(); ++i) BuildEntry((*objects)[i], "/objects/" + std::to_string(i), holder, false);
  }

  // Builds one object (plain or prefab instance) under `parent`. The file's root becomes the object
  // that references start from, before any of its fields are read.
  Object* BuildEntry(Json& j, const std::string& at, Transform& parent, bool isFileRoot) {
    if (!j.is_object()) {
      context_.Error(at, std::string("expected an object, got ") + j.type_name());
      return nullptr;
    }
    // The mere presence of "prefab" selects the instance path, even if its value turns out not to
    // be a string; BuildInstance reports that.
    if (j.contains("prefab")) return BuildInstance(j, at, parent, isFileRoot);
    CheckKeys(j, at, {"name", "active", "transform", "components", "children"});
    // Charged before the object is created, so nothing is made beyond the limit. Components are
    // charged one by one in AddComponents.
    if (!TakeBudget(1, 0, at)) return nullptr;
    // In "Prefabs/Mom.json" an unnamed root is called "Mom" and an unnamed child "Object".
    std::string name = isFileRoot ? BaseName(context_.file) : "Object";
    if (auto it = j.find("name"); it != j.end()) ReadField(context_, *it, name, at + "/name");
    Object* o = mode_ == BuildMode::Template ? world_.CreateTemplate(name, &parent) : world_.CreateObject(name, &parent);
    if (isFileRoot) context_.root = o;
    ReadActive(j, at, *o);
    if (auto it = j.find("transform"); it != j.end()) ReadTransform(*it, at + "/transform", o->transform());
    if (auto it = j.find("components"); it != j.end()) AddComponents(*it, at + "/components", *o);
    // Children are made after this object's components have been read, so a field that refers to a
    // child can only be resolved later, in RunDeferred.
    BuildChildren(j, at, *o);
    return o;
  }

 private:
  Object* BuildInstance(Json& j, const std::string& at, Transform& parent, bool isFileRoot) {
    CheckKeys(j, at, {"prefab", "name", "active", "transform", "overrides", "children"});
    // operator[] on a mutable object would insert a missing key; BuildEntry has already made sure
    // that "prefab" exists.
    const Json& prefab = j["prefab"];
    if (!prefab.is_string()) {
      context_.Error(at + "/prefab", std::string("expected a prefab path, got ") + prefab.type_name());
      return nullptr;
    }
    std::string path(WithoutJsonExtension(prefab.get_ref<const std::string&>()));
    std::string file = path + ".json";
    const auto& stack = LoadStack();
    // The stack includes the file being built, so a prefab that names itself is caught too. If
    // A.json uses B.json and B.json uses A.json, the stack holds A and B when A is found at index
    // 0, and the message reads "A.json -> B.json -> A.json".
    for (size_t i = 0; i < stack.size(); ++i) {
      if (stack[i].file != file) continue;
      std::string chain;
      for (size_t k = i; k < stack.size(); ++k) chain += stack[k].file + " -> ";
      context_.Error(at + "/prefab", "prefab cycle: " + chain + file);
      return nullptr;
    }
    // The stack counts the current file, so at the limit that file is still built but each prefab
    // it asks for is refused.
    if (static_cast<int>(stack.size()) >= Content::kMaxPrefabDepth) {
      context_.Error(at + "/prefab", "prefabs nested more than " + std::to_string(Content::kMaxPrefabDepth) + " files deep");
      return nullptr;
    }
    // Once the budget is spent an instance would be refused anyway, so the prefab is not even
    // loaded.
    if (overBudget_) return nullptr;
    std::string why;
    // May build the prefab file through BuildFile first, which pushes its own frame above this
    // one.
    Object* original = Resources::LoadTemplate(path, world_, &why);
    if (!original) {
      context_.Error(at + "/prefab", why);
      return nullptr;
    }
    int components = 0;
    // The whole prefab tree is charged to this file for each instance: a prefab of 40 objects used
    // 10 times costs 400 objects, however short the file is.
    int objects = CountTree(*original, components);
    if (!TakeBudget(objects, components, at)) return nullptr;
    InstantiateOptions options;
    options.parent = &parent;
    Object* o = world_.Instantiate(*original, options);
    if (isFileRoot) context_.root = o;
    if (auto it = j.find("name"); it != j.end()) {
      std::string name = o->name();
      ReadField(context_, *it, name, at + "/name");
      o->SetName(name);
    }
    ReadActive(j, at, *o);
    if (auto it = j.find("transform"); it != j.end()) ReadTransform(*it, at + "/transform", o->transform());
    if (auto it = j.find("overrides"); it != j.end()) ApplyOverrides(*it, at + "/overrides", *o, path);
    // Added after the overrides, so override paths are looked up among the prefab's own objects
    // and cannot match children added here.
    BuildChildren(j, at, *o);
    return o;
  }

  void ApplyOverrides(Json& overrides, const std::string& at, Object& instance, const std::string& prefab) {
    if (!overrides.is_object()) {
      context_.Error(at, std::string("expected an object of \"path\": {changes}, got ") + overrides.type_name());
      return;
    }
    // One entry per object: two keys naming the same object ("Hand", "Hand/") would read its fields
    // twice before the references of the first read are fixed up.
    std::vector<Object*> done;
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
      const std::string& key = it.key();
      std::string here = at + "/" + Token(key);
      // An empty key means the instance's root; other keys are paths below it.
      Object* target = key.empty() ? &instance : instance.Find(key);
      if (!target) {
        context_.Error(here, "no object \"" + key + "\" in prefab \"" + prefab + "\"");
        continue;
      }
      if (std::find(done.begin(), done.end(), target) != done.end()) {
        context_.Error(here, "names the same object as an earlier override");
        continue;
      }
      done.push_back(target);
      ApplyOverride(it.value(), here, *target);
    }
  }

  void ApplyOverride(Json& j, const std::string& at, Object& o) {
    if (!j.is_object()) {
      context_.Error(at, std::string("expected an object of changes, got ") + j.type_name());
      return;
    }
    CheckKeys(j, at, {"active", "transform", "components"});
    ReadActive(j, at, o);
    if (auto it = j.find("transform"); it != j.end()) ReadTransform(*it, at + "/transform", o.transform());
    auto components = j.find("components");
    if (components == j.end()) return;
    std::string base = at + "/components";
    if (!components->is_object()) {
      context_.Error(base, std::string("expected an object of \"TypeName\": {fields}, got ") + components->type_name());
      return;
    }
    for (auto it = components->begin(); it != components->end(); ++it) {
      const std::string& type = it.key();
      std::string here = base + "/" + Token(type);
      Component* c = nullptr;
      // Takes the first component with this type name. If an object has two of one type, overrides
      // reach only the first.
      for (int i = 0; i < o.ComponentCount() && !c; ++i)
        if (o.ComponentAt(i)->TypeName() == type) c = o.ComponentAt(i);
      if (!c) {
        context_.Error(here, ComponentTypes::Find(type) ? "object \"" + o.name() + "\" has no " + type + " component"
                                                         : "unknown component type \"" + type + "\"");
        continue;
      }
      if (!it.value().is_object()) {
        context_.Error(here, std::string("expected an object of fields, got ") + it.value().type_name());
        continue;
      }
      // Only "enabled" is reserved here, because the key above the fields already names the type;
      // a "type" entry inside them is reported as an error.
      ReadComponent(it.value(), here, *c, {"enabled"});
    }
  }

  void AddComponents(Json& list, const std::string& at, Object& o) {
    if (!list.is_array()) {
      context_.Error(at, std::string("expected an array of components, got ") + list.type_name());
      return;
    }
    for (size_t i = 0; i < list.size(); ++i) {
      Json& entry = list[i];
      std::string here = at + "/" + std::to_string(i);
      if (!entry.is_object()) {
        context_.Error(here, std::string("expected a component {\"type\": ...}, got ") + entry.type_name());
        continue;
      }
      auto type = entry.find("type");
      if (type == entry.end() || !type->is_string()) {
        context_.Error(type == entry.end() ? here : here + "/type", "expected \"type\": the name of a component type");
        continue;
      }
      // A reference into the entry itself. ReadComponent erases "type" from that entry, so the
      // name must not be used after that call.
      const std::string& typeName = type->get_ref<const std::string&>();
      if (!ComponentTypes::Find(typeName)) {
        context_.Error(here + "/type", "unknown component type \"" + typeName + "\"");
        continue;
      }
      // Returns rather than continues: after one refusal TakeBudget refuses everything else in
      // this file.
      if (!TakeBudget(0, 1, here)) return;
      Component* c = o.AddComponent(typeName);
      if (c) ReadComponent(entry, here, *c, {"type", "enabled"});
    }
  }

  // Reads "enabled" and the reflected fields; keys in `own` belong to the entry and are taken out
  // first (a field called "type" must not read the type's name); every other key must be a field.
  void ReadComponent(Json& j, const std::string& at, Component& c, std::initializer_list<const char*> own) {
    // Must be read before the loop below erases the key.
    if (auto it = j.find("enabled"); it != j.end()) {
      bool enabled = c.Enabled();
      ReadField(context_, *it, enabled, at + "/enabled");
      c.SetEnabled(enabled);
    }
    for (const char* key : own) j.erase(std::string(key));
    Fields fields(Fields::Mode::Read, j, context_, at);
    c.Reflect(fields);
    const auto& visited = fields.visited();
    // The reserved keys are already gone, so such a field could not get a value from content. The
    // clash is reported whenever the type is read, even if the file does not use the key.
    for (std::string_view reserved : {"type", "enabled"})
      if (std::find(visited.begin(), visited.end(), reserved) != visited.end())
        context_.Error(at, c.TypeName() + " reflects a field named \"" + std::string(reserved) +
                               "\", which content cannot set: rename the field");
    // What is left should all be fields. Reflect has to visit every field it accepts, or a valid
    // key is reported as unknown here.
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string& key = it.key();
      if (std::find(visited.begin(), visited.end(), std::string_view(key)) != visited.end()) continue;
      context_.Error(at + "/" + Token(key), "unknown field \"" + key + "\" of " + c.TypeName());
    }
  }

  void ReadActive(Json& j, const std::string& at, Object& o) {
    auto it = j.find("active");
    // Without the key the object keeps its state, which for an instance is the one copied from the
    // prefab.
    if (it == j.end()) return;
    bool active = o.activeSelf();
    ReadField(context_, *it, active, at + "/active");
    o.SetActive(active);
  }

  // Changes only the parts that are present: an instance that gives just "position" keeps the
  // prefab's rotation and scale.
  void ReadTransform(Json& j, const std::string& at, Transform& t) {
    if (!j.is_object()) {
      context_.Error(at, std::string("expected {\"position\", \"rotation\", \"scale\"}, got ") + j.type_name());
      return;
    }
    CheckKeys(j, at, {"position", "rotation", "scale"});
    if (auto it = j.find("position"); it != j.end()) {
      vec3 p = t.localPosition();
      ReadField(context_, *it, p, at + "/position");
      t.SetLocalPosition(p);
    }
    if (auto it = j.find("rotation"); it != j.end()) {
      quat q = t.localRotation();
      ReadField(context_, *it, q, at + "/rotation");
      t.SetLocalRotation(q);
    }
    if (auto it = j.find("scale"); it != j.end()) {
      vec3 s = t.localScale();
      if (it->is_number()) {
        float uniform = s.x;
        // A grown error list is how a failed read is noticed. In that case the old scale stays, so
        // a prefab's (1, 2, 3) is not flattened to one value; a good 2 gives (2, 2, 2).
        size_t before = context_.errors.size();
        ReadField(context_, *it, uniform, at + "/scale");
        if (context_.errors.size() == before) s = vec3(uniform);
      } else if (it->is_array()) {
        ReadField(context_, *it, s, at + "/scale");
      } else {
        context_.Error(at + "/scale", std::string("expected a number or [x, y, z], got ") + it->type_name());
      }
      t.SetLocalScale(s);
    }
  }

  void BuildChildren(Json& j, const std::string& at, Object& o) {
    auto children = j.find("children");
    if (children == j.end()) return;
    if (!children->is_array()) {
      context_.Error(at + "/children", std::string("expected an array of objects, got ") + children->type_name());
      return;
    }
    for (size_t i = 0; i < children->size(); ++i)
      BuildEntry((*children)[i], at + "/children/" + std::to_string(i), o.transform(), false);
  }

  // Reports unknown keys without stopping the build. j must be an object, since key() throws on
  // iterators of other JSON types; callers test that first.
  void CheckKeys(const Json& j, const std::string& at, std::initializer_list<const char*> allowed) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string& key = it.key();
      // The string_view makes this compare characters; two char pointers would compare addresses.
      if (std::find(allowed.begin(), allowed.end(), std::string_view(key)) != allowed.end()) continue;
      std::string list;
      for (const char* a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
      context_.Error(at + "/" + Token(key), "unknown key \"" + key + "\" (expected " + list + ")");
    }
  }

  // Counts objects and components against the per-file limits; false (reported once) when over.
  bool TakeBudget(int objects, int components, const std::string& at) {
    if (overBudget_) return false;
    // Both limits are tested before either count changes, so a refused request adds nothing. The
    // refusal is final: if the limit were 100 with 90 used, a prefab of 20 objects fails, and a
    // single object after it fails too.
    if (objects_ + objects <= Content::kMaxObjectsPerFile && components_ + components <= Content::kMaxComponentsPerFile) {
      objects_ += objects;
      components_ += components;
      return true;
    }
    context_.Error(at, "more than " + std::to_string(Content::kMaxObjectsPerFile) + " objects or " +
                           std::to_string(Content::kMaxComponentsPerFile) + " components in one file; the rest is skipped");
    overBudget_ = true;
    return false;
  }

  World& world_;
  BuildMode mode_;
  FieldContext context_;
  int objects_ = 0;
  int components_ = 0;
  bool overBudget_ = false;
};

void LogErrors(const std::vector<std::string>& errors) {
  for (const std::string& e : errors) ENG_LOG_WARN("%s", e.c_str());
}

// Parses and builds one file. Everything is made below a holder object first, so that a scene's
// roots can refer to each other by path and no callback runs before the whole file exists; then the
// built objects move to `finalParent` and the callbacks of live objects run.
ContentResult BuildFile(World& world, std::string_view text, const std::string& file, BuildMode mode, bool scene,
                        Transform* finalParent) {
  ContentResult result;
  std::string parseError;
  std::optional<Json> doc = Resources::ParseJson(text, parseError);
  if (!doc) {
    result.errors.push_back(file + ": " + parseError);
    LogErrors(result.errors);
    return result;
  }
  // Says that the file was read and parsed, not that it built without errors.
  result.read = true;

  std::vector<std::string> nested;
  LoadStack().push_back({file, &nested});
  Object* holder = mode == BuildMode::Template ? world.CreateTemplate("<loading>") : world.CreateObject("<loading>");
  if (mode == BuildMode::Live) world.BeginConstruction(*holder);
  FileBuilder builder(world, file, mode);
  // References in a scene start from the holder, so its roots can be reached by path. For a
  // single-object file BuildEntry replaces this with the built root.
  builder.context().root = holder;
  if (scene) {
    builder.BuildScene(*doc, holder->transform());
  } else {
    builder.BuildEntry(*doc, "", holder->transform(), true);
  }
  // Has to run while the roots are still under the holder, because the references of a scene start
  // there.
  builder.context().RunDeferred();
  LoadStack().pop_back();

  std::vector<Ref<Object>> built;
  // Collected first because SetParent takes a child out of the holder, which would shift the
  // indices of this loop.
  for (int i = 0; i < holder->transform().ChildCount(); ++i) built.push_back(&holder->transform().Child(i)->object());
  for (const Ref<Object>& ref : built) {
    Object* o = ref.Get();
    // Each live root gets its own construction hold before it leaves the holder's, so moving it
    // does not start its callbacks early. EndConstruction below releases it.
    if (mode == BuildMode::Live) world.BeginConstruction(*o);
    o->transform().SetParent(finalParent, false);
    result.roots.push_back(o);
  }
  // The roots have moved out by now, so only the holder goes.
  world.DestroyNow(holder);

  result.errors = std::move(builder.context().errors);
  // Logged before the nested errors are appended, because the nested BuildFile calls have already
  // logged theirs.
  LogErrors(result.errors);
  result.errors.insert(result.errors.end(), nested.begin(), nested.end());
  // This file's frame is popped, so back() is the file that asked for it. The list passed up
  // already includes deeper errors, so they climb one level per file. A file that produced no root
  // passes nothing up here.
  if (!LoadStack().empty() && !result.roots.empty()) {
    std::vector<std::string>& outer = *LoadStack().back().nestedErrors;
    outer.insert(outer.end(), result.errors.begin(), result.errors.end());
  }
  if (mode == BuildMode::Live)
    for (const Ref<Object>& ref : built)
      if (Object* o = ref.Get()) world.EndConstruction(*o);
  return result;
}

ContentResult ReadAndBuild(World& world, std::string_view path, BuildMode mode, bool scene, Transform* finalParent) {
  std::string file = FileNameOf(path);
  std::string text, error;
  // On failure nothing is created and read is not set, which BuildScene uses to tell its caller.
  if (!Resources::ReadText(WithoutJsonExtension(path), ".json", text, error)) {
    ContentResult result;
    result.errors.push_back(file + ": " + error);
    LogErrors(result.errors);
    return result;
  }
  return BuildFile(world, text, file, mode, scene, finalParent);
}

}  // namespace

ContentResult Content::LoadTemplateFile(World& world, std::string_view path) {
  return ReadAndBuild(world, path, BuildMode::Template, false, nullptr);
}

ContentResult Content::LoadTemplateText(World& world, std::string_view text, const std::string& fileName) {
  return BuildFile(world, text, fileName, BuildMode::Template, false, nullptr);
}

ContentResult Content::InstantiateFile(World& world, std::string_view path, Transform* parent) {
  // A live object may not sit under a template, so this is refused before the file is read.
  if (parent && parent->object().isTemplate()) {
    ContentResult result;
    result.errors.push_back(FileNameOf(path) + ": cannot be instantiated under the template \"" +
                            parent->object().name() + "\"");
    LogErrors(result.errors);
    return result;
  }
  return ReadAndBuild(world, path, BuildMode::Live, false, parent);
}

ContentResult Content::LoadSceneFile(World& world, std::string_view path, bool live) {
  return ReadAndBuild(world, path, live ? BuildMode::Live : BuildMode::Template, true, nullptr);
}

std::vector<std::string> Content::BuildList() {
  std::vector<std::string> scenes;
  std::optional<Json> list = Resources::LoadJson("Scenes/BuildList");
  if (!list) return scenes;
  auto entries = list->is_object() ? list->find("scenes") : list->end();
  if (!list->is_object() || entries == list->end() || !entries->is_array()) {
    ENG_LOG_WARN("Scenes/BuildList.json: /: expected {\"scenes\": [\"Scenes/Name\", ...]}");
    return scenes;
  }
  for (size_t i = 0; i < entries->size(); ++i) {
    const Json& entry = (*entries)[i];
    if (entry.is_string()) {
      scenes.push_back(entry.get<std::string>());
    } else {
      // Keep the indices of later scenes: a broken entry is a scene that cannot be built.
      ENG_LOG_WARN("Scenes/BuildList.json: /scenes/%zu: expected a scene path, got %s", i, entry.type_name());
      scenes.emplace_back();
    }
  }
  return scenes;
}

bool Content::BuildScene(World& world, int buildIndex) {
  std::vector<std::string> scenes = BuildList();
  // The range is tested before indexing, and the negative case before the cast to size_t. An empty
  // name marks a broken list entry: in ["Scenes/A", 5, "Scenes/C"] index 1 fails here while index
  // 2 is still Scenes/C.
  if (buildIndex < 0 || buildIndex >= static_cast<int>(scenes.size()) || scenes[static_cast<size_t>(buildIndex)].empty()) {
    ENG_LOG_WARN("Content::BuildScene: no scene with build index %d in Scenes/BuildList.json (%zu listed)", buildIndex,
                 scenes.size());
    return false;
  }
  // A scene with some broken objects still counts as built; only a file that cannot be read or
  // parsed gives false.
  return LoadSceneFile(world, scenes[static_cast<size_t>(buildIndex)]).read;
}

void Content::InstallSceneBuilder(World& world) {
  // Captures nothing and uses the world it is handed, so the callback depends on no object's
  // lifetime.
  world.SetSceneBuilder([](World& w, int buildIndex) { return Content::BuildScene(w, buildIndex); });
}

}  // namespace eng
