/*
 * Turns each frame into a plain record instead of drawing it. Render first gives every offscreen
 * target its background colour, then overwrites the single stored record with the main pass's
 * batches, counts and colours. Names are copied as strings, so the record stays readable after the
 * frame's own data is gone, but only until the next Render.
 */
#include "platform/backend/headless/NullRenderer.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {
void Record(const RenderPass& pass, std::vector<NullRenderer::BatchRecord>& out) {
  // Resizing drops entries left from a longer previous frame; every field of the remaining ones is
  // overwritten below.
  out.resize(pass.batches.size());
  for (size_t i = 0; i < pass.batches.size(); ++i) {
    const DrawBatch& b = pass.batches[i];
    NullRenderer::BatchRecord& r = out[i];
    r.mesh = b.mesh->name;
    r.material = b.material->name;
    r.materialId = b.material->Id();
    r.count = static_cast<int>(b.count);
    // Opaque batches come first in the pass: with an opaque count of 3, batches 0 to 2 are opaque
    // and 3 onwards transparent.
    r.transparent = i >= pass.opaqueBatchCount;
  }
}

// A render texture headless shows its background: the sky's horizon or the clear colour, written into
// its pixels only when someone reads them.
void FillBackground(const FrameData& frame, const RenderPass& pass) {
  RenderTexture* target = pass.target;
  if (!target) return;
  Color c = frame.sky ? frame.sky->params().skyHorizon : pass.clearColor;
  target->NoteRenderedPlain(PackColor(Color{c.r, c.g, c.b, 1}));
}
}  // namespace

void NullRenderer::Render(const FrameData& frame) {
  ++frames_;
  for (size_t i = 0; i < frame.offscreenCount; ++i) FillBackground(frame, frame.offscreen[i]);
  Record(frame.main, last_.batches);
  last_.items = static_cast<int>(frame.main.items.size());
  last_.blobs = static_cast<int>(frame.main.blobs.size());
  last_.sky = frame.sky ? frame.sky->name : std::string();
  last_.clearColor = frame.main.clearColor;
  last_.colouriseOn = frame.colouriseOn;
  last_.colourise = frame.colourise;
  last_.uiQuads = frame.ui.quads;
  last_.uiBatches = static_cast<int>(frame.ui.batches.size());
  last_.offscreenPasses = static_cast<int>(frame.offscreenCount);
}

}  // namespace eng
