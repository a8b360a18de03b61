/*
 * Pulls the mixer for the time that has passed and discards the sound, keeping only the peak and a
 * running frame count.
 */
#include "platform/backend/headless/HeadlessAudio.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/audio.h"

namespace eng {

namespace {
float g_peak = 0;
long long g_frames = 0;
double g_carry = 0;  // fractions of a frame left over between calls
}  // namespace

void HeadlessAudio::Advance(float seconds) {
  if (!(seconds > 0)) return;
  static std::vector<float>* buffer = new std::vector<float>(4096 * 2);
  double exact = seconds * kSampleRate + g_carry;
  long long frames = static_cast<long long>(exact);
  // The fraction is carried over so that short steps do not lose time: 400.6 frames mix 400 now
  // and add 0.6 to the next call.
  g_carry = exact - static_cast<double>(frames);
  g_peak = 0;
  while (frames > 0) {
    int chunk = static_cast<int>(std::min<long long>(frames, 4096));
    Audio::Mix(buffer->data(), chunk, kSampleRate);
    for (int i = 0; i < chunk * 2; ++i) g_peak = std::max(g_peak, std::fabs((*buffer)[static_cast<size_t>(i)]));
    frames -= chunk;
    g_frames += chunk;
  }
}

float HeadlessAudio::LastPeak() { return g_peak; }
long long HeadlessAudio::FramesMixed() { return g_frames; }

}  // namespace eng
