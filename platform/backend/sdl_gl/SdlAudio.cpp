/*
 * Connects SDL's audio thread to the game's mixer. Open starts SDL audio, opens a device in SDL's
 * paused state, tells the mixer the device's rate and only then unpauses it. From there SDL calls
 * Callback whenever it wants sound, and Callback has Audio::Mix fill the buffer. Close undoes this
 * in reverse, and the destructor runs it too.
 */
#include "platform/backend/sdl_gl/SdlAudio.h"

#include <SDL2/SDL.h>

#include "platform/audio.h"
#include "platform/engine/Log.h"

namespace eng {

namespace {
int g_rate = 48000;
// A stereo float frame is 8 bytes, so a buffer of 8192 bytes asks the mixer for 1024 frames.
void Callback(void*, Uint8* stream, int bytes) {
  Audio::Mix(reinterpret_cast<float*>(stream), bytes / static_cast<int>(2 * sizeof(float)), g_rate);
}

SDL_AudioDeviceID OpenDevice(SDL_AudioSpec& have) {
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = Callback;
  return SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
}
}  // namespace

SdlAudio::~SdlAudio() { Close(); }

const char* SdlAudio::Open() {
  SDL_AudioSpec have{};
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    started_ = true;
    device_ = OpenDevice(have);
  }
  if (device_ == 0) {
    ENG_LOG_INFO("audio: no sound device (%s); trying the dummy driver", SDL_GetError());
    if (started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    started_ = false;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) started_ = true;
    if (started_ && SDL_AudioInit("dummy") == 0) device_ = OpenDevice(have);
  }
  if (device_ == 0) {
    ENG_LOG_WARN("audio: no audio driver could be opened (%s); running silent", SDL_GetError());
    return "";
  }
  // Set while the device is still paused, so the callback never mixes at a stale rate.
  g_rate = have.freq;
  Audio::AttachDevice(have.freq);
  SDL_PauseAudioDevice(device_, 0);
  const char* driver = SDL_GetCurrentAudioDriver();
  ENG_LOG_INFO("audio: %s at %d Hz", driver ? driver : "?", have.freq);
  return driver ? driver : "";
}

void SdlAudio::Close() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
    // Zeroing the handle makes a second Close harmless.
    device_ = 0;
    Audio::DetachDevice();
  }
  if (started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  started_ = false;
}

}  // namespace eng
