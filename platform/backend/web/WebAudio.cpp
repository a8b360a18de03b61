/*
 * Lets the page pull stereo sound out of the mixer. Open installs gesture listeners; a gesture
 * creates the audio context and a script processor node, whose callback calls cradle_audio_mix for
 * a block and splits it into two channels. Once the node is connected, cradle_audio_started
 * attaches the device at the context's sample rate. Close removes listeners, node and context
 * before it detaches the device. Module.cradleAudio holds the page's side of this state and makes
 * a repeated Open or Close do nothing.
 */
#include "platform/backend/web/WebAudio.h"

#include <emscripten.h>

#include <vector>

#include "platform/audio.h"
#include "platform/engine/Log.h"

namespace {

std::vector<float> g_interleaved;

}  // namespace

// Mixes `frames` stereo frames and returns where they are (the page copies them into the node's channels).
extern "C" EMSCRIPTEN_KEEPALIVE float* cradle_audio_mix(int frames, int sampleRate) {
  // A null result makes the page fill the block with silence.
  if (frames <= 0 || frames > 16384) return nullptr;
  // Samples are interleaved left, right: 2048 frames take 4096 floats. The next call may move the
  // buffer.
  g_interleaved.resize(static_cast<size_t>(frames) * 2);
  eng::Audio::Mix(g_interleaved.data(), frames, sampleRate);
  return g_interleaved.data();
}

extern "C" EMSCRIPTEN_KEEPALIVE void cradle_audio_started(int sampleRate) {
  eng::Audio::AttachDevice(sampleRate);
  ENG_LOG_INFO("audio: Web Audio at %d Hz", sampleRate);
}

// clang-format off
EM_JS(void, cradle_audio_arm, (), {
  if (Module.cradleAudio) return;
  var Context = window.AudioContext || window.webkitAudioContext;
  if (!Context) return;
  var audio = Module.cradleAudio = {context: null, node: null, pulls: 0};
  var start = function() {
    // The listeners stay installed, so a later gesture can wake a context the browser has
    // suspended.
    if (audio.context) { if (audio.context.state === 'suspended') audio.context.resume(); return; }
    try {
      audio.context = new Context();
      audio.node = audio.context.createScriptProcessor(2048, 0, 2);
    } catch (e) { console.warn('cradle: no Web Audio output: ' + e); return; }
    var rate = audio.context.sampleRate | 0;
    audio.node.onaudioprocess = function(event) {
      var out = event.outputBuffer, frames = out.length;
      var left = out.getChannelData(0), right = out.getChannelData(1);
      audio.pulls++;
      // Turns the byte address into a float index, four bytes each.
      var at = Module._cradle_audio_mix(frames, rate) >> 2;
      if (!at) { left.fill(0); right.fill(0); return; }
      // Fetched after the mix, because memory growth during that call would replace HEAPF32.
      var heap = HEAPF32;
      for (var i = 0; i < frames; ++i) { left[i] = heap[at + 2 * i]; right[i] = heap[at + 2 * i + 1]; }
    };
    audio.node.connect(audio.context.destination);
    Module._cradle_audio_started(rate);
  };
  audio.start = start;
  ['pointerdown', 'touchend', 'keydown'].forEach(function(name) { window.addEventListener(name, start, true); });
});

EM_JS(void, cradle_audio_stop, (), {
  var audio = Module.cradleAudio;
  if (!audio) return;
  ['pointerdown', 'touchend', 'keydown'].forEach(function(name) { window.removeEventListener(name, audio.start, true); });
  if (audio.node) audio.node.disconnect();
  if (audio.context) audio.context.close();
  Module.cradleAudio = null;
});
// clang-format on

namespace eng {

void WebAudio::Open() { cradle_audio_arm(); }

void WebAudio::Close() {
  cradle_audio_stop();
  Audio::DetachDevice();
}

}  // namespace eng
