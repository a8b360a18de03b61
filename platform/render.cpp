// Materials, textures, the renderer components and their content fields.
#include "platform/render.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/audio.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Resources.h"
#include "platform/engine/World.h"
#include "platform/render_device.h"
#include "platform/render_internal.h"
#include "platform/vcam.h"

namespace eng {

// ---- property ids ---------------------------------------------------------------------------------

namespace {
// An id is an index into `names`. Slot 0 holds the empty name, so real ids start at 1 and 0 can
// stand for no property.
struct PropertyTable {
  std::mutex mutex;
  std::vector<std::string> names{""};
  std::unordered_map<std::string, int> ids;
};
PropertyTable& Properties() {
  // Allocated and not freed, so the table still works while other static objects are being
  // destroyed at exit.
  static PropertyTable* table = new PropertyTable;
  return *table;
}
// Both counters start at 1, which leaves 0 free to mean no material or no texture.
std::atomic<uint64_t> g_nextMaterialId{1};
std::atomic<uint32_t> g_nextTextureHandle{1};

struct KnownIds {
  int color = PropertyId("_Color");
  int emission = PropertyId("_EmissionColor");
  int opacity = PropertyId("_Opacity");
  int reddy = PropertyId("_Reddy");
  int reddyColor = PropertyId("_ReddyColor");
  int rim = PropertyId("_Rim");
  int top = PropertyId("_TopColor");
  int horizon = PropertyId("_HorizonColor");
  int bottom = PropertyId("_BottomColor");
  int exponent = PropertyId("_Exponent");
};
// The first call interns ten names through PropertyId, which takes the table's lock. It must
// therefore not be made while that lock is held, as std::mutex is not recursive.
const KnownIds& Known() {
  static const KnownIds ids;
  return ids;
}
}  // namespace

// Interns the name: the same text gives the same id for the life of the process, and a new text
// gets the next index. Ids depend on the order of first use, so they must not be saved; ToJson
// writes names instead.
int PropertyId(std::string_view name) {
  PropertyTable& t = Properties();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.ids.find(std::string(name));
  if (it != t.ids.end()) return it->second;
  int id = static_cast<int>(t.names.size());
  t.names.emplace_back(name);
  t.ids.emplace(std::string(name), id);
  return id;
}

// An unknown id gives the empty name in slot 0. The reference points into the vector, so use it at
// once: adding a new name may move the strings.
const std::string& PropertyName(int id) {
  PropertyTable& t = Properties();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (id <= 0 || static_cast<size_t>(id) >= t.names.size()) return t.names[0];
  return t.names[static_cast<size_t>(id)];
}

// ---- materials ------------------------------------------------------------------------------------

Material::Material() : id_(g_nextMaterialId++) {}
Material::~Material() = default;

// The copy gets an id of its own, so it can be tracked apart from its source. `path` is not
// copied: WriteField would otherwise write the source's file for the copy and lose whatever was
// changed on it.
Material::Material(const Material& other)
    : name(other.name),
      shader(other.shader),
      blend(other.blend),
      doubleSided(other.doubleSided),
      renderQueue(other.renderQueue),
      mainTexture(other.mainTexture),
      colors_(other.colors_),
      floats_(other.floats_),
      id_(g_nextMaterialId++) {}

int Material::kColorId() { return Known().color; }

void Material::SetColor(std::string_view property, Color value) { SetColor(PropertyId(property), value); }

// The version rises only when a value really changes or is new. params() compares versions, so
// setting the same colour each frame costs no rebuild.
void Material::SetColor(int propertyId, Color value) {
  for (ColorProp& p : colors_)
    if (p.id == propertyId) {
      if (!(p.value == value)) {
        p.value = value;
        ++version_;
      }
      return;
    }
  colors_.push_back({propertyId, value});
  ++version_;
}

Color Material::GetColor(std::string_view property) const { return GetColor(PropertyId(property)); }

Color Material::GetColor(int propertyId) const {
  for (const ColorProp& p : colors_)
    if (p.id == propertyId) return p.value;
  // A colour that was not set reads as opaque white, while a missing float reads as 0.
  return Color{1, 1, 1, 1};
}

void Material::SetFloat(std::string_view property, float value) { SetFloat(PropertyId(property), value); }

void Material::SetFloat(int propertyId, float value) {
  // The earlier value stays. A stored NaN would also differ from itself in the comparison below
  // and raise the version on each call.
  if (!std::isfinite(value)) {
    ENG_LOG_WARN("Material %s: %s = %f refused (not a finite number)", name.c_str(), PropertyName(propertyId).c_str(),
                 static_cast<double>(value));
    return;
  }
  for (FloatProp& p : floats_)
    if (p.id == propertyId) {
      if (p.value != value) {
        p.value = value;
        ++version_;
      }
      return;
    }
  floats_.push_back({propertyId, value});
  ++version_;
}

float Material::GetFloat(std::string_view property) const { return GetFloat(PropertyId(property)); }

float Material::GetFloat(int propertyId) const {
  for (const FloatProp& p : floats_)
    if (p.id == propertyId) return p.value;
  return 0;
}

// True for a property set as either a colour or a float. Asking about a new name interns it as a
// side effect.
bool Material::HasProperty(std::string_view property) const {
  int id = PropertyId(property);
  for (const ColorProp& p : colors_)
    if (p.id == id) return true;
  for (const FloatProp& p : floats_)
    if (p.id == id) return true;
  return false;
}

// Flattens the two property lists into a fixed struct and caches it by version. Code that edits
// colors_ or floats_ must raise version_, or this goes on returning the old values. The lists are
// matched separately, so a "_Color" stored as a float or an "_Opacity" stored as a colour has no
// effect here.
const MaterialParams& Material::params() const {
  if (paramsVersion_ == version_) return params_;
  const KnownIds& k = Known();
  // Starting from a fresh struct gives unset properties their defaults instead of values from the
  // previous build.
  MaterialParams p;
  for (const ColorProp& c : colors_) {
    if (c.id == k.color) p.color = c.value;
    else if (c.id == k.emission) p.emission = c.value;
    else if (c.id == k.reddyColor) p.reddyColor = c.value;
    else if (c.id == k.top) p.skyTop = c.value;
    else if (c.id == k.horizon) p.skyHorizon = c.value;
    else if (c.id == k.bottom) p.skyBottom = c.value;
  }
  for (const FloatProp& f : floats_) {
    if (f.id == k.opacity) p.opacity = f.value;
    else if (f.id == k.reddy) p.reddy = f.value;
    else if (f.id == k.rim) p.rim = f.value;
    else if (f.id == k.exponent) p.skyExponent = f.value;
  }
  params_ = p;
  paramsVersion_ = version_;
  return params_;
}

// Returns a material even when the JSON is bad. Problems are collected in `context`, keys that
// read well still apply, and the caller decides what the errors mean.
std::shared_ptr<Material> Material::FromJson(const Json& json, FieldContext& context, const std::string& at) {
  auto m = std::make_shared<Material>();
  if (!json.is_object()) {
    context.Error(at, "expected a material object");
    return m;
  }
  for (auto it = json.begin(); it != json.end(); ++it) {
    const std::string& key = it.key();
    const Json& value = it.value();
    std::string where = at + "/" + key;
    if (key == "name") {
      ReadField(context, value, m->name, where);
    } else if (key == "shader") {
      ReadField(context, value, m->shader, where);
    } else if (key == "blend") {
      ReadField(context, value, m->blend, where);
    } else if (key == "doubleSided") {
      ReadField(context, value, m->doubleSided, where);
    } else if (key == "renderQueue") {
      int32_t q = 0;
      ReadField(context, value, q, where);
      m->renderQueue = q;
    } else if (key == "texture") {
      std::string path;
      ReadField(context, value, path, where);
      if (!path.empty()) {
        std::string error;
        auto tex = Resources::LoadAny(std::type_index(typeid(Texture)), path, error);
        // A failed load is reported and leaves mainTexture null, since casting a null pointer
        // gives null.
        if (!tex) context.Error(where, error);
        m->mainTexture = std::static_pointer_cast<Texture>(tex);
      }
    } else if (!key.empty() && key[0] == '_') {
      // The JSON value decides the kind of property, not its name: a number becomes a float,
      // anything else is read as a colour.
      if (value.is_number()) {
        float f = 0;
        ReadField(context, value, f, where);
        m->SetFloat(key, f);
      } else {
        Color c;
        // Comparing the error count shows whether the colour was read. A bad one is not stored, so
        // GetColor goes on giving its white default.
        size_t before = context.errors.size();
        ReadField(context, value, c, where);
        if (context.errors.size() == before) m->SetColor(key, c);
      }
    } else {
      context.Error(where, "unknown material key (expected name, shader, blend, doubleSided, renderQueue, texture "
                           "or a property starting with '_')");
    }
  }
  return m;
}

// Leaves out an empty name, opaque blending, single-sidedness and queue 0, so a reader has to
// assume these when the keys are absent.
Json Material::ToJson() const {
  FieldContext c;
  Json j = Json::object();
  if (!name.empty()) j["name"] = name;
  j["shader"] = WriteField(c, shader);
  if (blend != BlendMode::Opaque) j["blend"] = WriteField(c, blend);
  if (doubleSided) j["doubleSided"] = true;
  if (renderQueue != 0) j["renderQueue"] = renderQueue;
  for (const ColorProp& p : colors_) j[PropertyName(p.id)] = WriteField(c, p.value);
  for (const FloatProp& p : floats_) j[PropertyName(p.id)] = p.value;
  return j;
}

// ---- textures -------------------------------------------------------------------------------------

namespace {
// Weak pointers let a handle be looked up without keeping its texture alive.
struct TextureRegistry {
  std::mutex mutex;
  std::unordered_map<uint32_t, std::weak_ptr<Texture>> byHandle;
};
TextureRegistry& Textures() {
  static TextureRegistry* r = new TextureRegistry;
  return *r;
}
// Lets a "$material" or "$copyOf" id written by WriteField find its object again in the same
// process, without keeping it alive.
struct LiveMaterials {
  std::mutex mutex;
  std::unordered_map<uint64_t, std::weak_ptr<Material>> byId;
};
LiveMaterials& MaterialsAlive() {
  static LiveMaterials* m = new LiveMaterials;
  return *m;
}
void TrackMaterial(const std::shared_ptr<Material>& m) {
  if (!m) return;
  LiveMaterials& live = MaterialsAlive();
  std::lock_guard<std::mutex> lock(live.mutex);
  // Expired entries are swept only when the size is a multiple of 64 above 64, that is at 128, 192
  // and so on, which spreads the cost. With 128 entries of which 40 are expired, 88 remain before
  // the new one goes in.
  if (live.byId.size() > 64 && live.byId.size() % 64 == 0)
    for (auto it = live.byId.begin(); it != live.byId.end();)
      it = it->second.expired() ? live.byId.erase(it) : std::next(it);
  live.byId[m->Id()] = m;
}
// Gives null for an id that was not tracked and for a material that has since died; otherwise the
// result keeps the material alive for the caller.
std::shared_ptr<Material> FindLiveMaterial(uint64_t id) {
  LiveMaterials& live = MaterialsAlive();
  std::lock_guard<std::mutex> lock(live.mutex);
  auto it = live.byId.find(id);
  return it == live.byId.end() ? nullptr : it->second.lock();
}

int ClampSize(int v) { return std::clamp(v, 1, 4096); }
}  // namespace

Texture::Texture(int width, int height, TextureFormat format, std::string textureName)
    : name(std::move(textureName)),
      width_(ClampSize(width)),
      height_(ClampSize(height)),
      format_(format),
      handle_(g_nextTextureHandle++) {
  if (width != width_ || height != height_)
    ENG_LOG_WARN("Texture %s: size %d x %d clamped to %d x %d", name.c_str(), width, height, width_, height_);
  // Uses the clamped members, not the arguments, so the buffer matches width_ and height_. At 4096
  // x 4096 an RGBA8 texture takes 67108864 bytes.
  pixels.assign(static_cast<size_t>(width_) * height_ * (format == TextureFormat::RGBA8 ? 4 : 1), 0);
}

Texture::~Texture() {
  // Device ids start at 1, so 0 means that no device holds a slot for this texture. The slot is
  // only queued here, and its device collects it later.
  if (gpu_.device != 0) detail::ReleaseGpuSlot(detail::GpuKind::Texture, gpu_.device, gpu_.index);
}

// Depth is rounded to a supported step: 0 or less gives none, 1 to 16 gives 16, and anything above
// gives 24, so a request for 32 ends up as 24.
RenderTexture::RenderTexture(int width, int height, int depthBits, std::string textureName)
    : Texture(width, height, TextureFormat::RGBA8, std::move(textureName)),
      depthBits_(depthBits <= 0 ? 0 : depthBits <= 16 ? 16 : 24) {}

// Records a frame of one flat colour without filling the pixels; ReadPixels does the fill if
// somebody asks for them.
void RenderTexture::NoteRenderedPlain(uint32_t rgba) {
  NoteRendered();
  plainPending_ = true;
  plainColor_ = rgba;
}

const std::vector<uint8_t>& RenderTexture::ReadPixels() {
  if (!plainPending_) return pixels;
  plainPending_ = false;
  // Red sits in the lowest byte and alpha in the highest: 0xff0000ff unpacks to 255, 0, 0, 255,
  // which is opaque red.
  const uint8_t rgba[4] = {static_cast<uint8_t>(plainColor_ & 0xff), static_cast<uint8_t>((plainColor_ >> 8) & 0xff),
                           static_cast<uint8_t>((plainColor_ >> 16) & 0xff), static_cast<uint8_t>(plainColor_ >> 24)};
  for (size_t i = 0; i + 3 < pixels.size(); i += 4) std::memcpy(&pixels[i], rgba, 4);
  MarkChanged();
  return pixels;
}

// ---- GPU slot release -----------------------------------------------------------------------------

namespace detail {
namespace {
std::mutex g_releaseMutex;
// Index 0 holds mesh slots and index 1 texture slots; ReleaseGpuSlot and TakeReleasedGpuSlots must
// agree on this.
std::vector<std::pair<uint32_t, uint32_t>> g_released[2];  // device, slot
std::atomic<uint32_t> g_nextDevice{1};
}  // namespace
// Touches no device and only queues under the lock, so a destructor may call it from whichever
// thread drops the last reference.
void ReleaseGpuSlot(GpuKind kind, uint32_t device, uint32_t index) {
  std::lock_guard<std::mutex> lock(g_releaseMutex);
  g_released[kind == GpuKind::Mesh ? 0 : 1].emplace_back(device, index);
}
// Appends to `out` without clearing it first, so slots already in it stay.
void TakeReleasedGpuSlots(GpuKind kind, uint32_t device, std::vector<uint32_t>& out) {
  std::lock_guard<std::mutex> lock(g_releaseMutex);
  auto& list = g_released[kind == GpuKind::Mesh ? 0 : 1];
  // Slots of devices that are gone are dropped with them.
  for (const auto& [owner, slot] : list)
    if (owner == device) out.push_back(slot);
  list.clear();
}
uint32_t NewGpuDeviceId() { return g_nextDevice++; }
}  // namespace detail

std::shared_ptr<Texture> Graphics::FindTexture(uint32_t handle) {
  TextureRegistry& r = Textures();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.byHandle.find(handle);
  if (it == r.byHandle.end()) return nullptr;
  std::shared_ptr<Texture> t = it->second.lock();
  // An expired weak pointer cannot come back to life, so its entry is dropped as soon as a lookup
  // meets it.
  if (!t) r.byHandle.erase(it);
  return t;
}

void Graphics::TrackTexture(const std::shared_ptr<Texture>& texture) {
  if (!texture) return;
  TextureRegistry& r = Textures();
  std::lock_guard<std::mutex> lock(r.mutex);
  // The same occasional sweep as in TrackMaterial, at sizes 128, 192 and so on.
  if (r.byHandle.size() > 64 && r.byHandle.size() % 64 == 0)
    for (auto it = r.byHandle.begin(); it != r.byHandle.end();)
      it = it->second.expired() ? r.byHandle.erase(it) : std::next(it);
  r.byHandle[texture->Handle()] = texture;
}

// ---- content fields -------------------------------------------------------------------------------

void ReadField(FieldContext& c, const Json& j, std::shared_ptr<Mesh>& v, const std::string& at) {
  // An explicit null clears the field. A string that cannot be loaded, by contrast, reports an
  // error and leaves the earlier mesh in place.
  if (j.is_null()) {
    v.reset();
    return;
  }
  if (j.is_string()) {
    const std::string& name = j.get_ref<const std::string&>();
    // Built-in shapes are tried first, so a recipe whose path equals a shape name cannot be
    // reached through a string.
    if (std::shared_ptr<Mesh> m = Meshes::Primitive(name)) {
      v = std::move(m);
      return;
    }
    std::string error;
    std::shared_ptr<void> loaded = Resources::LoadAny(std::type_index(typeid(Mesh)), name, error);
    if (!loaded) {
      c.Error(at, "\"" + name + "\" is neither a built-in shape (Box, Sphere, Capsule, Cylinder, Cone, Plane, Quad, "
                  "RoundedBox) nor a mesh recipe: " + error);
      return;
    }
    v = std::static_pointer_cast<Mesh>(loaded);
    return;
  }
  if (j.is_object()) {
    // This is the form WriteField gives a mesh without a source. The id has a meaning only in this
    // process and while the mesh lives.
    if (auto live = j.find("$mesh"); live != j.end() && live->is_number_unsigned()) {
      v = Meshes::FindLive(live->get<uint64_t>());
      if (!v) c.Error(at, "the mesh this copy refers to no longer exists");
      return;
    }
    std::string shape;
    // These starting values go to Meshes::Primitive as they are when the matching key is absent.
    int32_t rings = 0, segments = 0;
    float radius = -1;
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string& key = it.key();
      if (key == "shape") {
        ReadField(c, it.value(), shape, at + "/shape");
      } else if (key == "segments") {
        std::vector<int32_t> s;
        ReadField(c, it.value(), s, at + "/segments");
        // [8, 16] gives 8 rings and 16 segments; a single number sets only the rings, and entries
        // past the second are ignored.
        if (s.size() >= 1) rings = s[0];
        if (s.size() >= 2) segments = s[1];
      } else if (key == "radius") {
        ReadField(c, it.value(), radius, at + "/radius");
      } else {
        c.Error(at + "/" + key, "unknown key (expected shape, segments, radius)");
      }
    }
    v = Meshes::Primitive(shape, rings, segments, radius);
    if (!v) c.Error(at + "/shape", "unknown shape \"" + shape + "\"");
    return;
  }
  c.Error(at, std::string("expected a shape name, a recipe path or {\"shape\": ...}, got ") + j.type_name());
}

Json WriteField(FieldContext&, const std::shared_ptr<Mesh>& v) {
  if (!v) return nullptr;
  // `source` holds JSON text, either a shape description or a quoted recipe path, which ReadField
  // can load again in another process. Text that does not parse falls through to the live id.
  if (!v->source.empty()) {
    Json parsed = Json::parse(v->source, nullptr, false);
    if (!parsed.is_discarded()) return parsed;
  }
  // The mesh has to be tracked before its id is written, or ReadField would have nothing to look
  // the id up in.
  Meshes::Track(v);
  return Json{{"$mesh", v->Id()}};
}

void ReadField(FieldContext& c, const Json& j, std::shared_ptr<Material>& v, const std::string& at) {
  if (j.is_null()) {
    v.reset();
    return;
  }
  if (j.is_string()) {
    std::string error;
    std::shared_ptr<void> loaded = Resources::LoadAny(std::type_index(typeid(Material)), j.get<std::string>(), error);
    if (!loaded) {
      c.Error(at, error);
      // The field keeps its earlier material here, whereas a "$material" id whose object is gone
      // leaves it null.
      return;
    }
    v = std::static_pointer_cast<Material>(loaded);
    return;
  }
  if (j.is_object()) {
    if (auto live = j.find("$material"); live != j.end() && live->is_number_unsigned()) {
      v = FindLiveMaterial(live->get<uint64_t>());
      if (!v) c.Error(at, "the material this copy refers to no longer exists");
      return;
    }
    // Any other object is an inline definition: the field gets a new material of its own, even if
    // some keys were reported as errors.
    v = Material::FromJson(j, c, at);
    return;
  }
  c.Error(at, std::string("expected a material path or a material object, got ") + j.type_name());
}

Json WriteField(FieldContext&, const std::shared_ptr<Material>& v) {
  if (!v) return nullptr;
  // A material loaded from a file is written as its path, so the reader loads it by name. Only one
  // without a path needs the live id.
  if (!v->path.empty()) return v->path;
  // Copies share the material, as the original does; the inline form is kept for readers outside the process.
  TrackMaterial(v);
  return Json{{"$material", v->Id()}};
}

// A renderer's material as its Reflect sees it: a renderer that owns its material gives copies a copy
// of their own ({"$copyOf": id}); shared materials stay shared.
struct MaterialField {
  std::shared_ptr<Material> value;
  // Mirrors the renderer's ownsMaterial_ flag while the field passes through Reflect.
  bool own = false;
};

void ReadField(FieldContext& c, const Json& j, MaterialField& v, const std::string& at) {
  if (j.is_object())
    if (auto copyOf = j.find("$copyOf"); copyOf != j.end() && copyOf->is_number_unsigned()) {
      std::shared_ptr<Material> original = FindLiveMaterial(copyOf->get<uint64_t>());
      if (!original) {
        c.Error(at, "the material this copy refers to no longer exists");
        // The field is left untouched, so the renderer keeps the material it had.
        return;
      }
      // The copy constructor hands out a new id, so later changes to this material do not reach
      // the original.
      v.value = std::make_shared<Material>(*original);
      v.value->name = original->name;
      v.own = true;
      return;
    }
  ReadField(c, j, v.value, at);
  // Paths, inline objects and "$material" ids all count as shared, so the renderer clones the
  // result before changing it.
  v.own = false;
}

Json WriteField(FieldContext& c, const MaterialField& v) {
  if (v.own && v.value) {
    // ReadField finds the original through the live table, so it must be registered before the id
    // is written.
    TrackMaterial(v.value);
    return Json{{"$copyOf", v.value->Id()}};
  }
  return WriteField(c, v.value);
}

// ---- renderers ------------------------------------------------------------------------------------

void Renderer::SetSharedMaterial(std::shared_ptr<Material> m) {
  sharedMaterial_ = std::move(m);
  // The new material belongs to others as well, so the next material() call has to clone it again.
  ownsMaterial_ = false;
}

// Clones the shared material on first use and returns the same clone afterwards. A shared "Red"
// becomes "Red (own)"; with no name to copy, the object's name is used. Calling this just to look
// already cuts the renderer off from later changes to the shared material.
Material& Renderer::material() {
  if (!ownsMaterial_) {
    sharedMaterial_ = sharedMaterial_ ? std::make_shared<Material>(*sharedMaterial_) : std::make_shared<Material>();
    if (sharedMaterial_->name.empty()) sharedMaterial_->name = object().name();
    sharedMaterial_->name += " (own)";
    ownsMaterial_ = true;
  }
  return *sharedMaterial_;
}

void Renderer::OnEnable() { RenderOf(world()).Add(*this); }

void Renderer::OnDisable() {
  // The result is tested because the world may have no RenderWorld, in which case there is nothing
  // to leave.
  if (RenderWorld* rw = world().FindModule<RenderWorld>()) rw->Remove(*this);
}

void Renderer::Reflect(Fields& f) {
  // Both values travel together through one field and are stored back only when reading, so
  // writing leaves the renderer as it was.
  MaterialField field{sharedMaterial_, ownsMaterial_};
  f("material", field);
  if (f.reading()) {
    sharedMaterial_ = std::move(field.value);
    ownsMaterial_ = field.own;
  }
  f("castShadow", castShadow);
  f("receiveShadow", receiveShadow);
  f("sortingOrder", sortingOrder);
}

void MeshRenderer::SetMesh(std::shared_ptr<Mesh> m) { mesh = std::move(m); }

Bounds MeshRenderer::WorldBounds() {
  if (!mesh) return Bounds{};
  return mesh->bounds().Transformed(transform().localToWorld());
}

void MeshRenderer::Reflect(Fields& f) {
  f("mesh", mesh);
  Renderer::Reflect(f);
}

// ---- skinned renderer -----------------------------------------------------------------------------

void SkinnedMeshRenderer::SetSharedMesh(std::shared_ptr<Mesh> m) {
  sharedMesh_ = std::move(m);
  size_t n = sharedMesh_ ? sharedMesh_->blendShapes.size() : 0;
  // Weights are kept by index: going from three shapes to five keeps the first three and adds two
  // zeros.
  weights_.resize(n, 0.0f);
  // An empty binding and a zero mesh id make the next BindBones look the bones up again.
  bound_.clear();
  boundMeshId_ = 0;
}

int SkinnedMeshRenderer::BlendShapeCount() const {
  return sharedMesh_ ? static_cast<int>(sharedMesh_->blendShapes.size()) : 0;
}

float SkinnedMeshRenderer::GetBlendShapeWeight(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= weights_.size()) return 0;
  return weights_[static_cast<size_t>(index)];
}

void SkinnedMeshRenderer::SetBlendShapeWeight(int index, float weight) {
  if (index < 0 || index >= BlendShapeCount()) {
    ENG_LOG_WARN("SkinnedMeshRenderer %s: no blend shape %d (the mesh has %d)", object().name().c_str(), index,
                 BlendShapeCount());
    return;
  }
  if (!std::isfinite(weight)) {
    ENG_LOG_WARN("SkinnedMeshRenderer %s: blend shape %d weight refused (not a finite number)", object().name().c_str(),
                 index);
    return;
  }
  // The index was checked against the mesh, whose shape list may have grown since SetSharedMesh,
  // so the weights are brought to that size before the write.
  weights_.resize(static_cast<size_t>(BlendShapeCount()), 0.0f);
  weights_[static_cast<size_t>(index)] = weight;
}

namespace {
// Searches depth first, starting with `from` itself. If several objects share the name, the first
// in child order wins.
Object* FindByName(Object& from, const std::string& name) {
  if (from.name() == name) return &from;
  Transform& t = from.transform();
  for (int i = 0; i < t.ChildCount(); ++i)
    if (Object* found = FindByName(t.Child(i)->object(), name)) return found;
  return nullptr;
}
}  // namespace

// Resolves the mesh's bones to objects and keeps the result until the mesh changes, the count
// differs or a bound object dies. False means only that there is no mesh; missing bones still give
// true, with their entries left empty.
bool SkinnedMeshRenderer::BindBones() {
  if (!sharedMesh_) return false;
  // Takes the longer list, so bind poses without names still get entries that `bones` can fill.
  size_t wanted = std::max(sharedMesh_->boneNames.size(), sharedMesh_->bindPoses.size());
  bool stale = boundMeshId_ != sharedMesh_->Id() || bound_.size() != wanted;
  // A reference that was set but no longer leads to an object marks the binding stale. Unset ones
  // do not count, as they would otherwise force a new search on each call.
  for (const Ref<Object>& b : bound_)
    if (!b.IsUnset() && !b) stale = true;
  if (!stale) return true;
  bound_.assign(wanted, Ref<Object>());
  boundMeshId_ = sharedMesh_->Id();
  // An explicit list wins over the search by name and is matched by position; if it is too short,
  // the remaining entries stay unset.
  if (!bones.empty()) {
    for (size_t i = 0; i < wanted && i < bones.size(); ++i) bound_[i] = bones[i];
  } else {
    Object* root = rootBone ? rootBone.Get() : &transform().root().object();
    for (size_t i = 0; i < sharedMesh_->boneNames.size(); ++i)
      bound_[i] = FindByName(*root, sharedMesh_->boneNames[i]);
  }
  bool missing = false;
  for (size_t i = 0; i < wanted; ++i)
    if (!bound_[i]) missing = true;
  // The flag limits this to one warning per renderer, since binding may be repeated often.
  if (missing && !warnedBones_) {
    warnedBones_ = true;
    ENG_LOG_WARN("SkinnedMeshRenderer %s: some bones of mesh %s were not found; those parts stay in place",
                 object().name().c_str(), sharedMesh_->name.c_str());
  }
  return true;
}

void SkinnedMeshRenderer::ComputeBoneMatrices(std::vector<mat4>& out) {
  out.clear();
  if (!BindBones()) return;
  // Each matrix takes a vertex from mesh space through the bind pose into the bone, out to the
  // world, and back into this renderer's local space. Drawing can then apply the renderer's own
  // transform as for any other mesh.
  mat4 toLocal = glm::inverse(transform().localToWorld());
  for (size_t i = 0; i < bound_.size(); ++i) {
    mat4 bind = i < sharedMesh_->bindPoses.size() ? sharedMesh_->bindPoses[i] : mat4(1.0f);
    Object* bone = bound_[i].Get();
    // A missing bone gives the identity, which leaves its vertices where the mesh has them.
    out.push_back(bone ? toLocal * bone->transform().localToWorld() * bind : mat4(1.0f));
  }
}

// Applies blend shapes first and bones second, as the bind poses expect vertices in mesh space.
// Needs sharedMesh_ to be set, and each shape must hold a position delta for each vertex; normal
// deltas may be absent altogether.
void SkinnedMeshRenderer::Skin(const std::vector<mat4>& boneMatrices, std::vector<vec3>& positions,
                               std::vector<vec3>& normals) const {
  const Mesh& src = *sharedMesh_;
  size_t n = src.positions.size();
  positions.resize(n);
  normals.resize(n);
  for (size_t v = 0; v < n; ++v) {
    vec3 p = src.positions[v];
    vec3 nm = v < src.normals.size() ? src.normals[v] : vec3(0, 1, 0);
    for (size_t s = 0; s < src.blendShapes.size() && s < weights_.size(); ++s) {
      // Weights are percentages: 100 adds the full delta and 50 adds half of it.
      float w = weights_[s] * 0.01f;
      if (w == 0) continue;
      const BlendShape& shape = src.blendShapes[s];
      p += shape.deltaPositions[v] * w;
      if (!shape.deltaNormals.empty()) nm += shape.deltaNormals[v] * w;
    }
    if (!boneMatrices.empty() && v < src.influences.size()) {
      const BoneInfluence& inf = src.influences[v];
      vec3 sp(0), sn(0);
      for (int k = 0; k < 4; ++k) {
        float w = inf.weights[k];
        if (w <= 0) continue;
        size_t b = inf.bones[static_cast<size_t>(k)];
        // A bone index past the end falls back to matrix 0, which exists because the list was
        // found not empty above. PendingBounds makes the same choice and must keep doing so.
        const mat4& m = b < boneMatrices.size() ? boneMatrices[b] : boneMatrices[0];
        sp += w * vec3(m * vec4(p, 1));
        // The 3x3 part leaves out translation, which must not affect a direction; the length is
        // put right at the end.
        sn += w * glm::mat3(m) * nm;
      }
      // The sums are used without rescaling, so a vertex whose four weights are all zero lands on
      // the origin. PendingBounds allows for that.
      p = sp;
      nm = sn;
    }
    float len = glm::length(nm);
    positions[v] = p;
    // A normal that cancelled out to nothing points up instead, which avoids a division by zero.
    normals[v] = len > 1e-12f ? nm / len : vec3(0, 1, 0);
  }
}

void SkinnedMeshRenderer::CopyMeshAttributes() {
  // Colours, UVs and indices do not change with the pose, so they are copied again only for
  // another mesh or a new version of it.
  if (attributesMeshId_ == sharedMesh_->Id() && attributesVersion_ == sharedMesh_->Version()) return;
  skinned_.name = sharedMesh_->name;
  skinned_.colors = sharedMesh_->colors;
  skinned_.uvs = sharedMesh_->uvs;
  skinned_.indices = sharedMesh_->indices;
  attributesMeshId_ = sharedMesh_->Id();
  attributesVersion_ = sharedMesh_->Version();
}

// A skinned vertex is a weighted mean of its bones' moves, so it stays inside the union of each bone's
// own vertices moved by that bone: bounds from a few boxes instead of every vertex.
Bounds SkinnedMeshRenderer::PendingBounds() {
  const Mesh& src = *sharedMesh_;
  float reach = 0;
  // The largest weight as a fraction: weights of 50 and -120 give 1.2. Boxes built for this reach
  // also hold for smaller weights, so only a larger reach forces a rebuild.
  for (float w : weights_) reach = std::max(reach, std::abs(w) * 0.01f);
  // Relies on ComputeBoneMatrices having filled boneScratch_ for the current pose.
  const size_t boneCount = boneScratch_.size();
  if (boneBoundsMeshId_ != src.Id() || boneBoundsVersion_ != src.Version() || boneBounds_.size() != boneCount + 1 ||
      reach > boneBoundsReach_) {
    // One box per bone, in mesh space, plus a last one for vertices that no bone moves.
    boneBounds_.assign(boneCount + 1, Bounds{});
    for (size_t v = 0; v < src.positions.size(); ++v) {
      // Sums the absolute deltas, so the box holds whatever signs the weights have. Deltas of 2
      // and -1 on one axis with a reach of 0.5 give a spread of 1.5.
      vec3 spread(0);
      for (const BlendShape& shape : src.blendShapes)
        if (v < shape.deltaPositions.size()) spread += glm::abs(shape.deltaPositions[v]) * reach;
      const vec3 p = src.positions[v];
      auto add = [&](size_t group, vec3 lo, vec3 hi) {
        boneBounds_[group].Encapsulate(lo);
        boneBounds_[group].Encapsulate(hi);
      };
      if (boneCount == 0 || v >= src.influences.size()) {
        add(boneCount, p - spread, p + spread);
        continue;
      }
      const BoneInfluence& inf = src.influences[v];
      bool moved = false;
      for (int k = 0; k < 4; ++k) {
        if (inf.weights[k] <= 0) continue;
        size_t b = inf.bones[static_cast<size_t>(k)];
        // A vertex goes into the box of each bone with a positive weight, because the skinned
        // position lies between the places those bones would carry it to.
        add(b < boneCount ? b : 0, p - spread, p + spread);
        moved = true;
      }
      if (!moved) add(boneCount, vec3(0), vec3(0));  // no weight: skinning puts it at the origin
    }
    boneBoundsMeshId_ = src.Id();
    boneBoundsVersion_ = src.Version();
    boneBoundsReach_ = reach;
  }
  // The last box needs no matrix; the others are moved by their bones' current matrices and merged
  // in. Boxes that received no vertices are skipped.
  Bounds out = boneBounds_[boneCount];
  for (size_t b = 0; b < boneCount; ++b)
    if (boneBounds_[b].valid) out.Encapsulate(boneBounds_[b].Transformed(boneScratch_[b]));
  return out;
}

// Returns the posed mesh in the renderer's local space, or null when there is nothing to draw. The
// result is this renderer's own skinned_, which the next call may overwrite. Matrices, weight
// count and copied attributes are brought up to date first, because both the bounds-only path and
// the full skinning below use them.
const Mesh* SkinnedMeshRenderer::PrepareDrawMesh() {
  if (!sharedMesh_ || sharedMesh_->positions.empty()) return nullptr;
  ComputeBoneMatrices(boneScratch_);
  weights_.resize(sharedMesh_->blendShapes.size(), 0.0f);
  CopyMeshAttributes();
  RenderWorld* rw = world().FindModule<RenderWorld>();
  if (rw && !rw->meshesRead) {
    // Nobody looks at the vertices this frame: only the bounds (culling, blobs) follow the bones.
    skinned_.SetPendingBounds(PendingBounds());
    // Records that the vertices in skinned_ are behind the pose, so the next full call cannot take
    // the shortcut below.
    boundsPending_ = true;
    return &skinned_;
  }
  // Skinning is skipped when mesh, version, weights and matrices all match the last full run. The
  // matrices are compared byte by byte, so a mere change from 0 to -0 only costs one extra run.
  // The empty() test keeps memcmp away from empty vectors, whose data pointer may be null.
  bool same = !boundsPending_ && lastMeshId_ == sharedMesh_->Id() && lastMeshVersion_ == sharedMesh_->Version() &&
              lastBones_.size() == boneScratch_.size() && lastWeights_ == weights_ &&
              (boneScratch_.empty() ||
               std::memcmp(lastBones_.data(), boneScratch_.data(), boneScratch_.size() * sizeof(mat4)) == 0);
  if (same) return &skinned_;
  Skin(boneScratch_, skinned_.positions, skinned_.normals);
  skinned_.MarkChanged();
  boundsPending_ = false;
  lastMeshId_ = sharedMesh_->Id();
  lastMeshVersion_ = sharedMesh_->Version();
  lastBones_ = boneScratch_;
  lastWeights_ = weights_;
  // Counts real skinning runs, not frames that reused the result.
  if (rw) ++rw->stats.skinnedUpdates;
  return &skinned_;
}

// Skins into the caller's buffers in local space, whatever meshesRead says, and leaves skinned_
// and its cache alone. Without a mesh the output is empty.
void SkinnedMeshRenderer::BakeMesh(BakedMesh& out) {
  out.positions.clear();
  out.normals.clear();
  out.indices.clear();
  if (!sharedMesh_) return;
  weights_.resize(sharedMesh_->blendShapes.size(), 0.0f);
  std::vector<mat4> matrices;
  ComputeBoneMatrices(matrices);
  Skin(matrices, out.positions, out.normals);
  out.indices = sharedMesh_->indices;
}

// Goes through PrepareDrawMesh, so asking for bounds may itself skin the mesh.
Bounds SkinnedMeshRenderer::WorldBounds() {
  const Mesh* m = PrepareDrawMesh();
  if (!m) return Bounds{};
  return m->bounds().Transformed(transform().localToWorld());
}

void SkinnedMeshRenderer::Reflect(Fields& f) {
  std::shared_ptr<Mesh> mesh = sharedMesh_;
  f("mesh", mesh);
  // The mesh is set before the weights are stored, because SetSharedMesh resizes them and drops
  // the old bone binding.
  if (f.reading() && mesh != sharedMesh_) SetSharedMesh(std::move(mesh));
  f("bones", bones);
  f("rootBone", rootBone);
  std::vector<float> weights = weights_;
  f("blendShapeWeights", weights);
  if (f.reading()) {
    weights_ = weights;
    // Content may list too few or too many weights; missing ones become 0 and extra ones are cut.
    weights_.resize(static_cast<size_t>(BlendShapeCount()), 0.0f);
  }
  Renderer::Reflect(f);
}

void MeshVariants::Select(int i) {
  index = i;
  for (Part& part : parts) {
    SkinnedMeshRenderer* r = part.target.Get();
    if (!r || part.meshes.empty()) continue;
    int n = static_cast<int>(part.meshes.size());
    // Wraps in both directions, for each part by its own count: with three meshes, 5 gives 2 and
    // -1 also gives 2. `index` keeps the number as it was passed.
    int k = ((i % n) + n) % n;
    // An empty slot leaves the target with the mesh it already has.
    if (part.meshes[static_cast<size_t>(k)]) r->SetSharedMesh(part.meshes[static_cast<size_t>(k)]);
  }
}

void MeshVariants::Reflect(Fields& f) {
  f("parts", parts);
  f("index", index);
}

// ---- light ----------------------------------------------------------------------------------------

void Light::OnEnable() { RenderOf(world()).lights.push_back(this); }

void Light::OnDisable() {
  // The list holds raw pointers, so a light has to leave it here before it is destroyed.
  if (RenderWorld* rw = world().FindModule<RenderWorld>())
    rw->lights.erase(std::remove(rw->lights.begin(), rw->lights.end(), this), rw->lights.end());
}

void Light::Reflect(Fields& f) {
  f("color", color);
  f("intensity", intensity);
}

// ---- colourise ------------------------------------------------------------------------------------

namespace {
uint8_t g_colourise[4] = {0, 0, 0, 0};

uint8_t ToChannel(float v) {
  // Comes before the clamp, which lets NaN through, and turning NaN into an integer is undefined.
  // Infinity becomes 0 as well, not full brightness.
  if (!std::isfinite(v)) v = 0;
  v = std::clamp(v, 0.0f, 1.0f);
  // nearbyint rounds halves to even in the default rounding mode.
  return static_cast<uint8_t>(std::nearbyint(v * 255.0f));
}
}  // namespace

Color Colourise::color() const {
  return Color{g_colourise[0] / 255.0f, g_colourise[1] / 255.0f, g_colourise[2] / 255.0f, g_colourise[3] / 255.0f};
}

void Colourise::SetColor(Color value) {
  g_colourise[0] = ToChannel(value.r);
  g_colourise[1] = ToChannel(value.g);
  g_colourise[2] = ToChannel(value.b);
  g_colourise[3] = ToChannel(value.a);
}

void Colourise::GetColor32(uint8_t rgba[4]) { std::memcpy(rgba, g_colourise, 4); }

void Colourise::Reflect(Fields& f) {
  // The colour is process-wide; content may set a starting value.
  Color c = color();
  f("color", c);
  if (f.reading()) SetColor(c);
}

// ---- scene lighting -------------------------------------------------------------------------------

void SceneLighting::OnEnable() {
  // Copies the fields into the world at the moment of enabling, so later changes to them do not
  // show until the next OnEnable. An unset skybox keeps the world's present one, while the ambient
  // colours and shadow strength are overwritten regardless.
  RenderWorld& rw = RenderOf(world());
  if (skybox) rw.skybox = skybox;
  rw.ambientSky = ambientSky;
  rw.ambientGround = ambientGround;
  rw.shadowStrength = std::clamp(std::isfinite(shadowStrength) ? shadowStrength : 0.0f, 0.0f, 1.0f);
}

void SceneLighting::Reflect(Fields& f) {
  f("skybox", skybox);
  f("ambientSky", ambientSky);
  f("ambientGround", ambientGround);
  f("shadowStrength", shadowStrength);
}

// ---- render settings --------------------------------------------------------------------------------

namespace {
// Without a current world the setters do nothing and the getters return a default. Both pass
// through here, so a getter logs the warning too.
RenderWorld* SettingsWorld() {
  World* w = World::CurrentOrNull();
  if (!w) {
    ENG_LOG_WARN("RenderSettings: no world exists; the setting is dropped");
    return nullptr;
  }
  return &RenderOf(*w);
}
}  // namespace

void RenderSettings::SetSkybox(std::shared_ptr<Material> sky) {
  if (RenderWorld* rw = SettingsWorld()) rw->skybox = std::move(sky);
}
std::shared_ptr<Material> RenderSettings::Skybox() {
  RenderWorld* rw = SettingsWorld();
  return rw ? rw->skybox : nullptr;
}
void RenderSettings::SetAmbient(Color sky, Color ground) {
  if (RenderWorld* rw = SettingsWorld()) {
    rw->ambientSky = sky;
    rw->ambientGround = ground;
  }
}
Color RenderSettings::AmbientSky() {
  RenderWorld* rw = SettingsWorld();
  return rw ? rw->ambientSky : Color{};
}
Color RenderSettings::AmbientGround() {
  RenderWorld* rw = SettingsWorld();
  return rw ? rw->ambientGround : Color{};
}
void RenderSettings::SetShadowStrength(float strength) {
  // The finite test is needed because clamp passes NaN through; such a strength becomes 0, meaning
  // no shadow.
  if (RenderWorld* rw = SettingsWorld()) rw->shadowStrength = std::clamp(std::isfinite(strength) ? strength : 0.0f, 0.0f, 1.0f);
}
float RenderSettings::ShadowStrength() {
  RenderWorld* rw = SettingsWorld();
  return rw ? rw->shadowStrength : 0.0f;
}
void RenderSettings::SetClearColor(Color c) {
  if (RenderWorld* rw = SettingsWorld()) rw->clearColor = c;
}
Color RenderSettings::ClearColor() {
  RenderWorld* rw = SettingsWorld();
  return rw ? rw->clearColor : Color{};
}

// ---- registration ---------------------------------------------------------------------------------

namespace {

// Resource path of a file under the assets folder, without `extension` ("Skybox/Sky0").
std::string ResourcePathOf(const std::string& file, std::string_view extension) {
  // With the root "/data", "/data/Skybox/Sky0.mat.json" loses the root, then the leading slash,
  // then the extension, and ends as "Skybox/Sky0". A file outside the root keeps its directories.
  std::string root = Resources::Root();
  std::string path = file;
  if (path.compare(0, root.size(), root) == 0) path = path.substr(root.size());
  while (!path.empty() && path.front() == '/') path.erase(path.begin());
  if (path.size() >= extension.size() && path.compare(path.size() - extension.size(), extension.size(), extension) == 0)
    path.resize(path.size() - extension.size());
  return path;
}

bool ReadWholeFile(const std::string& file, std::string& text) {
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return false;
  char buffer[65536];
  size_t n;
  // The size is tested between reads, so an oversized file is given up after at most one
  // 65536-byte buffer past the limit. A file of exactly the limit is accepted.
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() <= Resources::kMaxFileBytes)
    text.append(buffer, n);
  std::fclose(f);
  return text.size() <= Resources::kMaxFileBytes;
}

// Returns null only if the file cannot be read or is not JSON. Faulty fields are logged, and the
// material is used with what could be read.
std::shared_ptr<Material> LoadMaterialFile(const std::string& file) {
  std::string text, error;
  if (!ReadWholeFile(file, text)) {
    ENG_LOG_WARN("%s: cannot read the material (missing or larger than %zu bytes)", file.c_str(), Resources::kMaxFileBytes);
    return nullptr;
  }
  std::optional<Json> json = Resources::ParseJson(text, error);
  if (!json) {
    ENG_LOG_WARN("%s: %s", file.c_str(), error.c_str());
    return nullptr;
  }
  FieldContext c;
  c.file = file;
  std::shared_ptr<Material> m = Material::FromJson(*json, c, "");
  for (const std::string& e : c.errors) ENG_LOG_WARN("%s", e.c_str());
  // With the path set, WriteField refers to this file instead of a live id.
  m->path = ResourcePathOf(file, ".mat.json");
  // Takes the part after the last slash. Without a slash, rfind gives npos and adding 1 wraps to
  // 0, so the whole path is used.
  if (m->name.empty()) m->name = m->path.substr(m->path.rfind('/') + 1);
  return m;
}

std::shared_ptr<Mesh> LoadMeshFile(const std::string& file) {
  std::string text, error;
  if (!ReadWholeFile(file, text)) {
    ENG_LOG_WARN("%s: cannot read the mesh recipe (missing or larger than %zu bytes)", file.c_str(),
                 Resources::kMaxFileBytes);
    return nullptr;
  }
  std::string path = ResourcePathOf(file, ".mesh.json");
  std::shared_ptr<Mesh> mesh = Meshes::FromRecipe(text, file, error);
  if (!mesh) {
    ENG_LOG_WARN("%s", error.c_str());
    return nullptr;
  }
  // dump() puts the path in JSON quotes. WriteField parses this back into a plain string, which
  // ReadField then loads as a recipe path.
  mesh->source = Json(path).dump();
  // A mesh still named after the full file name gets the short last part of its path instead.
  if (mesh->name == file) mesh->name = path.substr(path.rfind('/') + 1);
  return mesh;
}

}  // namespace

std::shared_ptr<Texture> LoadImageFile(const std::string& file);  // render_ui.cpp

// Has to run before content that names these components or file types is loaded. Further calls
// return at once, so nothing is registered twice.
void RegisterRenderComponents() {
  static bool done = false;
  if (done) return;
  done = true;
  ComponentTypes::Register<MeshRenderer>("MeshRenderer");
  ComponentTypes::Register<SkinnedMeshRenderer>("SkinnedMeshRenderer");
  ComponentTypes::Register<MeshVariants>("MeshVariants");
  ComponentTypes::Register<Light>("Light");
  ComponentTypes::Register<Colourise>("Colourise");
  ComponentTypes::Register<SceneLighting>("SceneLighting");
  Resources::RegisterLoader<Material>({".mat.json"}, LoadMaterialFile);
  Resources::RegisterLoader<Mesh>({".mesh.json"}, LoadMeshFile);
  Resources::RegisterLoader<Texture>({".png"}, LoadImageFile);
  RegisterVirtualCameraComponents();
  RegisterAudioComponents();
}

}  // namespace eng
