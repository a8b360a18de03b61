// Feeds arbitrary bytes to the mesh recipe builder as a ".mesh.json" file: it either refuses with a
// message naming the file, or builds a mesh whose arrays agree and whose indices are in range.
#include "FuzzSupport.h"
#include "platform/mesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  std::string error;
  std::shared_ptr<eng::Mesh> mesh = eng::Meshes::FromRecipe(fuzz::Text(data, size), "Fuzz.mesh.json", error);
  if (!mesh) {
    if (error.rfind("Fuzz.mesh.json", 0) != 0) __builtin_trap();
    return 0;
  }
  std::string why;
  if (!mesh->Validate(why)) __builtin_trap();
  return 0;
}
