// Feeds arbitrary bytes to the image loader as a ".png" file: it refuses with a message or gives an RGBA
// texture of at most 4096 x 4096 pixels whose pixel array matches its size.
#include "FuzzSupport.h"
#include "platform/render.h"

namespace eng {
std::shared_ptr<Texture> LoadImageFile(const std::string& file);  // the loader registered for ".png"
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  const std::string path = fuzz::ScratchFolder() + "/Fuzz.png";
  fuzz::WriteFile(path, data, size);
  std::shared_ptr<eng::Texture> texture = eng::LoadImageFile(path);
  if (!texture) return 0;
  if (texture->width() <= 0 || texture->height() <= 0 || texture->width() > 4096 || texture->height() > 4096) __builtin_trap();
  if (texture->pixels.size() != static_cast<size_t>(texture->width()) * static_cast<size_t>(texture->height()) * 4)
    __builtin_trap();
  return 0;
}
