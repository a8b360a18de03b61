// The character kit under assets/Prefabs: each loads cleanly, stands on the ground at its size, and has the
// bones, objects and blend shapes the levels drive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Content.h"
#include "platform/engine/Object.h"
#include "platform/engine/Resources.h"
#include "platform/animation.h"
#include "platform/render.h"
#include "support/HeadlessWorld.h"

namespace eng {
namespace {

// Instantiates character prefabs in a headless world and checks their geometry, bones, blend
// shapes and materials. Each test gets a root from Load, reaches its parts by name or path, and
// measures a skin by baking it in its current pose. A changed weight or bone therefore shows up
// only in a fresh Baked call, which is why values are taken before and after each change. Meshes
// and materials are compared by pointer with what Resources returns, so those checks are about
// shared assets, not equal copies.
class RenderPrefabTest : public test::HeadlessWorld {
 protected:
  // Registration has to come before any Load. A component type left out here would be reported as
  // unknown, which Load ignores, and would only show later as a null component.
  void SetUp() override {
    RegisterRenderComponents();
    RegisterAnimationComponents();
  }

  // Errors are added as non-fatal failures and the root is returned even when null, so callers
  // assert on it before use.
  Object* Load(const char* path) {
    ContentResult r = Content::InstantiateFile(world, path);
    // Character prefabs also carry game components (Mom's scripts), which this program does not link.
    for (const std::string& e : r.errors)
      if (e.find("unknown component type") == std::string::npos) ADD_FAILURE() << e;
    return r.root();
  }
  // Null means either that the object was not found or that it has no skinned renderer.
  static SkinnedMeshRenderer* Skin(Object* root, const char* name) {
    Object* o = root->Find(name);
    return o ? o->GetComponent<SkinnedMeshRenderer>() : nullptr;
  }
  // Bounds are built from the baked vertices, so blend shape weights and bone rotations count.
  static Bounds Baked(SkinnedMeshRenderer* r) {
    BakedMesh baked;
    r->BakeMesh(baked);
    Bounds b;
    for (const vec3& p : baked.positions) b.Encapsulate(p);
    return b;
  }
  // Depth-first search by bare name, starting with the object itself; the first match wins. Unlike
  // the slash paths given to Find, it says nothing about where a bone hangs.
  static Object* FindNamed(Object& from, const std::string& name) {
    if (from.name() == name) return &from;
    for (int i = 0; i < from.transform().ChildCount(); ++i)
      if (Object* o = FindNamed(from.transform().Child(i)->object(), name)) return o;
    return nullptr;
  }
  // Names keep the mesh's order, so a position in this list is the index SetBlendShapeWeight
  // takes.
  static std::vector<std::string> ShapeNames(SkinnedMeshRenderer* r) {
    std::vector<std::string> names;
    for (const BlendShape& s : r->sharedMesh()->blendShapes) names.push_back(s.name);
    return names;
  }
};

TEST_F(RenderPrefabTest, EveryCharacterStandsOnTheGroundAtItsSizeWithinTheVertexBudget) {
  struct Case {
    const char* prefab;
    // Limits for the highest point, not for the extent; the two nearly agree because the lowest
    // point must lie within 0.03 of zero.
    float minHeight, maxHeight;
  };
  const Case cases[] = {{"Prefabs/Mom", 1.6f, 1.9f},     {"Prefabs/Doctor", 1.6f, 1.95f}, {"Prefabs/Toddler", 0.8f, 1.0f},
                        {"Prefabs/Baby", 0.6f, 0.8f},     {"Prefabs/Newborn", 0.45f, 0.6f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefab);
    Object* root = Load(c.prefab);
    // A fatal failure leaves the whole test, so the prefabs after a broken one are not checked.
    ASSERT_NE(root, nullptr);
    Bounds all;
    int vertices = 0;
    std::vector<SkinnedMeshRenderer*> skins;
    root->GetComponentsInChildren(skins);
    ASSERT_GE(skins.size(), 2u);
    for (SkinnedMeshRenderer* s : skins) {
      ASSERT_NE(s->sharedMesh(), nullptr) << s->object().name();
      // The bounds of all skins are merged, since the feet and the top of the head may belong to
      // different meshes.
      all.Encapsulate(Baked(s));
      vertices += s->sharedMesh()->VertexCount();
    }
    EXPECT_NEAR(all.min.y, 0.0f, 0.03f) << "feet on the ground";
    EXPECT_GE(all.max.y, c.minHeight);
    EXPECT_LE(all.max.y, c.maxHeight);
    EXPECT_LT(vertices, 9000) << "a software renderer draws several characters a frame";
    for (const char* bone : {"Hips", "Spine", "Chest", "Neck", "Head", "LeftUpperArm", "LeftLowerArm", "LeftHand",
                             "RightUpperArm", "RightLowerArm", "RightHand", "LeftUpperLeg", "LeftLowerLeg", "LeftFoot",
                             "RightUpperLeg", "RightLowerLeg", "RightFoot"})
      EXPECT_NE(FindNamed(*root, bone), nullptr) << bone;
  }
}

TEST_F(RenderPrefabTest, MomHasHerRigTshirtBellyAndFaceShapes) {
  Object* mom = Load("Prefabs/Mom");
  ASSERT_NE(mom, nullptr);
  Object* belly = mom->Find("Armature/Hips/BellyRoot");
  ASSERT_NE(belly, nullptr) << "BellyRoot is a child of the hips bone";
  EXPECT_NE(belly->Find("SteteskopTarget"), nullptr);
  EXPECT_NE(belly->Find("HeadphoneTarget"), nullptr);
  EXPECT_NE(mom->Find("Armature/Hips/Spine/Chest/Neck/Head"), nullptr);

  SkinnedMeshRenderer* shirt = Skin(mom, "Tshirt");
  SkinnedMeshRenderer* face = Skin(mom, "Face");
  SkinnedMeshRenderer* body = Skin(mom, "Body");
  // The helpers below dereference their renderer unchecked, so all three must exist first.
  ASSERT_TRUE(shirt && face && body);
  EXPECT_EQ(ShapeNames(shirt), (std::vector<std::string>{"PullUp", "Belly"}));
  EXPECT_EQ(ShapeNames(face)[1], "Breath");
  EXPECT_EQ(ShapeNames(face)[3], "Blink");
  EXPECT_EQ(ShapeNames(body), (std::vector<std::string>{"Belly"}));

  float hem = Baked(shirt).min.y;
  // Index 0 is PullUp on the shirt, but Belly on the body further down.
  shirt->SetBlendShapeWeight(0, 100);
  EXPECT_GT(Baked(shirt).min.y, hem + 0.15f) << "pulled up, the shirt's hem rises above the belly";
  float front = Baked(body).max.z;
  body->SetBlendShapeWeight(0, 100);
  EXPECT_GT(Baked(body).max.z, front + 0.08f) << "the belly grows forwards";
  Bounds open = Baked(face);
  face->SetBlendShapeWeight(3, 100);
  // Closing the eyes may not pull the front of the face back by more than the 1e-4 tolerance.
  EXPECT_GT(Baked(face).max.z, open.max.z - 1e-4f);
  // Raising an arm moves the hand with it: the skin follows the bones.
  float handHeight = Baked(body).min.y;
  // No Step follows, so the next bake itself has to pick up the turned bone.
  mom->Find("Armature/Hips/Spine/Chest/LeftUpperArm")->transform().SetLocalEulerAngles(vec3(0, 0, -170));
  EXPECT_NEAR(Baked(body).min.y, handHeight, 0.05f) << "the feet still set the lowest point";
  EXPECT_GT(Baked(body).max.y, 1.75f) << "a raised hand reaches above the head";
}

TEST_F(RenderPrefabTest, MomsThreeAppearancesAreSelectedByIndex) {
  Object* mom = Load("Prefabs/Mom");
  ASSERT_NE(mom, nullptr);
  auto* variants = mom->GetComponent<MeshVariants>();
  ASSERT_NE(variants, nullptr);
  ASSERT_EQ(variants->parts.size(), 3u);
  Step();  // Start applies index 0
  EXPECT_EQ(Skin(mom, "Body")->sharedMesh(), Resources::Load<Mesh>("Prefabs/Meshes/MomBody"));
  variants->Select(1);
  EXPECT_EQ(Skin(mom, "Body")->sharedMesh(), Resources::Load<Mesh>("Prefabs/Meshes/MomBody1"));
  EXPECT_EQ(Skin(mom, "Tshirt")->sharedMesh(), Resources::Load<Mesh>("Prefabs/Meshes/MomShirt1"));
  EXPECT_EQ(Skin(mom, "Face")->sharedMesh(), Resources::Load<Mesh>("Prefabs/Meshes/MomHead1"));
  // With three appearances, index 5 becomes 5 % 3 = 2, hence MomHead2.
  variants->Select(5);
  EXPECT_EQ(Skin(mom, "Face")->sharedMesh(), Resources::Load<Mesh>("Prefabs/Meshes/MomHead2")) << "wraps around";
  // The appearances differ in colour only: the same shapes at the same places.
  auto a = Resources::Load<Mesh>("Prefabs/Meshes/MomShirt"), b = Resources::Load<Mesh>("Prefabs/Meshes/MomShirt2");
  ASSERT_EQ(a->VertexCount(), b->VertexCount());
  EXPECT_EQ(a->positions, b->positions);
  EXPECT_NE(a->colors, b->colors);
}

TEST_F(RenderPrefabTest, LittleOnesFacesAndTheNewbornsBottomMaterial) {
  for (const char* prefab : {"Prefabs/Newborn", "Prefabs/Baby", "Prefabs/Toddler"}) {
    SCOPED_TRACE(prefab);
    Object* kid = Load(prefab);
    ASSERT_NE(kid, nullptr);
    // The whole list is compared in order, so one index means the same shape on all three
    // children.
    EXPECT_EQ(ShapeNames(Skin(kid, "Face")),
              (std::vector<std::string>{"Laugh", "Breath", "MouthOpen", "EyesClosed", "Frown", "Cry"}));
  }
  Object* newborn = Load("Prefabs/Newborn");
  auto* bottom = newborn->Find("Armature/Hips/Bottom")->GetComponent<MeshRenderer>();
  ASSERT_NE(bottom, nullptr);
  auto material = Resources::Load<Material>("Materials/BabyBottom");
  // Same pointer, not an equal copy: this is what lets the change below reach the renderer.
  EXPECT_EQ(bottom->sharedMaterial(), material) << "the level reddens the shared material";
  material->SetFloat("_Reddy", 0.35f);
  EXPECT_EQ(bottom->DrawMaterial()->params().reddy, 0.35f);
  // The material is shared through Resources, so the value is put back for later users. A failed
  // EXPECT above does not skip this.
  material->SetFloat("_Reddy", 0);
}

}  // namespace
}  // namespace eng
