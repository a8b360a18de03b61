#include "platform/haptics.h"

#include <algorithm>

#include "platform/engine/Log.h"
#include "platform/engine/Time.h"

namespace eng {

namespace {
constexpr int kPresets = 5;
int g_counts[kPresets] = {};
double g_glowStart = -1e9;
HapticPreset g_glowPreset = HapticPreset::Light;
// The preset names are built here at start-up, so the first haptic of a level does not build them in a frame.
const EnumTable& g_presetNames = EnumNames(HapticPreset::Light);

// How strong and how long each preset glows: stronger impacts glow brighter, success glows green and longer.
struct GlowStyle {
  Color color;
  float seconds;
};
GlowStyle StyleOf(HapticPreset p) {
  switch (p) {
    case HapticPreset::Success: return {Color{0.45f, 0.95f, 0.55f, 0.55f}, 0.35f};
    case HapticPreset::Heavy: return {Color{1.0f, 1.0f, 1.0f, 0.5f}, 0.2f};
    case HapticPreset::Rigid: return {Color{1.0f, 1.0f, 1.0f, 0.38f}, 0.14f};
    case HapticPreset::Soft: return {Color{1.0f, 0.92f, 0.96f, 0.28f}, 0.18f};
    // Leaves the switch so that values outside the enum get the Light style too.
    case HapticPreset::Light: break;
  }
  return {Color{1.0f, 1.0f, 1.0f, 0.18f}, 0.1f};
}
}  // namespace

void Haptics::Play(HapticPreset preset) {
  int i = static_cast<int>(preset);
  if (i < 0 || i >= kPresets) {
    ENG_LOG_WARN("Haptics::Play: unknown preset %d ignored", i);
    return;
  }
  ++g_counts[i];
  g_glowStart = Time::UnscaledTime();
  g_glowPreset = preset;
  ENG_LOG_DEBUG("haptic %s", g_presetNames.NameOf(i));
}

int Haptics::Count(HapticPreset preset) {
  int i = static_cast<int>(preset);
  return i >= 0 && i < kPresets ? g_counts[i] : 0;
}

int Haptics::TotalCount() {
  int n = 0;
  for (int c : g_counts) n += c;
  return n;
}

void Haptics::ResetCounts() {
  std::fill(g_counts, g_counts + kPresets, 0);
  g_glowStart = -1e9;
}

Color Haptics::EdgeGlow(double now) {
  GlowStyle s = StyleOf(g_glowPreset);
  double age = now - g_glowStart;
  if (age < 0 || age >= s.seconds) return Color{0, 0, 0, 0};
  float fade = 1.0f - static_cast<float>(age / s.seconds);
  Color c = s.color;
  // Squaring makes the glow drop quickly at first: halfway through Light's 0.1 s, fade is 0.5 and
  // alpha falls from 0.18 to 0.045.
  c.a *= fade * fade;
  return c;
}

}  // namespace eng
