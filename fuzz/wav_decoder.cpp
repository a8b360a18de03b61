// Feeds arbitrary bytes to the WAV decoder: it refuses with a message or gives a clip whose samples fill
// whole frames of one or two channels at a positive rate.
#include "FuzzSupport.h"
#include "platform/audio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  std::string error;
  std::shared_ptr<eng::AudioClip> clip = eng::AudioClip::FromWav(data, size, "Fuzz.wav", error);
  if (!clip) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  if (clip->channels < 1 || clip->channels > 2 || clip->sampleRate <= 0) __builtin_trap();
  if (clip->samples.size() % static_cast<size_t>(clip->channels) != 0) __builtin_trap();
  for (float s : clip->samples)
    if (!(s >= -1.0001f && s <= 1.0001f)) __builtin_trap();  // NaN included
  return 0;
}
