// The null render device: draws nothing, records what each frame would draw (batches in order with their
// mesh and material names, blobs, sky, colourise; interface counts once SetReadsMeshes(true) asks for the
// drawing work) for tests and headless runs. Render textures get their pass's background colour, written
// when read, so that pictures taken headless are not empty.
#pragma once
#include <string>
#include <vector>

#include "platform/render_device.h"

namespace eng {

class NullRenderer : public RenderDevice {
 public:
  /// One instanced draw as the GL device would issue it.
  struct BatchRecord {
    std::string mesh;
    std::string material;
    uint64_t materialId = 0;
    int count = 0;
    bool transparent = false;
  };
  /// What the last frame drew.
  struct FrameRecord {
    std::vector<BatchRecord> batches;   ///< main pass, in draw order
    int items = 0;                      ///< main pass items
    int blobs = 0;
    std::string sky;                    ///< sky material name, "" for none
    Color clearColor{0, 0, 0, 1};
    bool colouriseOn = false;
    Color colourise{0, 0, 0, 0};
    int uiQuads = 0;
    int uiBatches = 0;
    int offscreenPasses = 0;
  };

  const char* Name() const override { return "null"; }
  void Render(const FrameData& frame) override;
  bool ReadsMeshes() const override { return readsMeshes_; }
  bool WantsMainPass() const override { return wantsMainPass_; }
  /// False for a run whose frames nobody inspects (see Graphics::SetNullDeviceUninspected).
  void SetWantsMainPass(bool wants) { wantsMainPass_ = wants; }
  /// For tests and benchmarks that look at what a drawing device gets (skinned vertices, interface
  /// triangles): work it out every frame.
  void SetReadsMeshes(bool reads) { readsMeshes_ = reads; }
  /// The record of the last frame.
  const FrameRecord& Last() const { return last_; }
  /// Frames rendered since this device was made.
  int FrameCount() const { return frames_; }

 private:
  FrameRecord last_;
  int frames_ = 0;
  bool readsMeshes_ = false;
  bool wantsMainPass_ = true;
};

}  // namespace eng
