// The mixer (a fixed pool of voices behind one mutex, shared with the audio thread), WAV decoding, the
// emitter component and the per-frame audio stage (emitter sync, and the frame clock when headless).
#include "platform/audio.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "platform/backend/headless/HeadlessAudio.h"
#include "platform/camera.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"

namespace eng {

// ---- WAV ------------------------------------------------------------------------------------------

namespace {
// Joins bytes one by one, so `p` needs no alignment. The top byte is widened to unsigned first
// because a promoted int would shift into its sign bit. Bytes 44 AC 00 00 (hex) give 68 + 172 *
// 256 = 44100.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
}  // namespace

// Walks the chunks first, checks the format next and converts to float samples last. A failure
// returns null with the reason in `error`; `name` is part of those messages, so it is moved into
// the clip after the last check.
std::shared_ptr<AudioClip> AudioClip::FromWav(const uint8_t* data, size_t size, std::string name, std::string& error) {
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
    error = name + ": not a RIFF WAVE file";
    return nullptr;
  }
  uint16_t format = 0, channels = 0, bits = 0;
  uint32_t rate = 0;
  const uint8_t* samples = nullptr;
  size_t sampleBytes = 0;
  size_t at = 12;
  // The chunks may come in either order because nothing is decoded until the walk ends. Each pass
  // needs a whole 8-byte chunk header inside the buffer.
  while (at + 8 <= size) {
    uint32_t chunk = Le32(data + at + 4);
    const uint8_t* body = data + at + 8;
    size_t available = size - at - 8;
    if (std::memcmp(data + at, "fmt ", 4) == 0) {
      // Checked before the reads below, which reach 16 bytes into the body.
      if (chunk < 16 || chunk > available) {
        error = name + ": the format chunk is cut short";
        return nullptr;
      }
      format = Le16(body);
      channels = Le16(body + 2);
      rate = Le32(body + 4);
      bits = Le16(body + 14);
      if (format == 0xFFFE && chunk >= 26) format = Le16(body + 24);  // extensible: the sub-format's tag
    } else if (std::memcmp(data + at, "data", 4) == 0) {
      samples = body;
      sampleBytes = std::min<size_t>(chunk, available);  // a cut-off file keeps what it has
    }
    // RIFF pads odd-sized chunks to an even length: a chunk of 5 bytes moves on by 8 + 5 + 1 = 14.
    at += 8 + static_cast<size_t>(chunk) + (chunk & 1);
  }
  if (format == 0) {
    error = name + ": no format chunk";
    return nullptr;
  }
  if (!samples) {
    error = name + ": no data chunk";
    return nullptr;
  }
  bool pcm = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
  bool floating = format == 3 && bits == 32;
  if (!pcm && !floating) {
    error = name + ": unsupported sample format " + std::to_string(format) + " with " + std::to_string(bits) +
            " bits (PCM 8/16/24/32 or float 32 expected)";
    return nullptr;
  }
  // Zero channels would divide by zero in the frame count below, and the upper rate limit keeps
  // the later cast to int in range.
  if (channels < 1 || channels > 8 || rate < 1000 || rate > 384000) {
    error = name + ": " + std::to_string(channels) + " channels at " + std::to_string(rate) + " Hz is not playable";
    return nullptr;
  }
  size_t bytesPerSample = bits / 8;
  // Counts whole frames and ignores a partial one at the end: 10 bytes of 16-bit stereo make 10 /
  // 4 = 2 frames.
  size_t frames = sampleBytes / (bytesPerSample * channels);
  auto clip = std::make_shared<AudioClip>();
  clip->name = std::move(name);
  clip->sampleRate = static_cast<int>(rate);
  // The mixer reads one or two channels, so mono stays mono and wider layouts are folded to stereo
  // below.
  clip->channels = channels >= 2 ? 2 : 1;
  clip->samples.resize(frames * static_cast<size_t>(clip->channels));
  auto read = [&](const uint8_t* p) -> float {
    if (floating) {
      float f;
      uint32_t u = Le32(p);
      std::memcpy(&f, &u, 4);
      // NaN or infinity in a file would spread through the whole mix, so such samples become
      // silence.
      return std::isfinite(f) ? std::clamp(f, -1.0f, 1.0f) : 0.0f;
    }
    switch (bits) {
      // 8-bit WAV samples are unsigned with silence at 128: 0 gives -1, 128 gives 0 and 255 gives
      // about 0.99.
      case 8: return (static_cast<int>(p[0]) - 128) / 128.0f;
      case 16: return static_cast<int16_t>(Le16(p)) / 32768.0f;
      // The three bytes go into the top of a 32-bit word so that the sample's sign bit becomes the
      // word's; hence the divisor 2^31. Bytes 00 00 80 (hex) give -1.
      case 24: return static_cast<int32_t>((p[0] << 8) | (p[1] << 16) | (static_cast<uint32_t>(p[2]) << 24)) / 2147483648.0f;
      default: return static_cast<int32_t>(Le32(p)) / 2147483648.0f;
    }
  };
  for (size_t f = 0; f < frames; ++f) {
    const uint8_t* frame = samples + f * bytesPerSample * channels;
    if (channels == 1) {
      clip->samples[f] = read(frame);
    } else {
      // Odd channels go left, even ones right (first two as they are).
      float l = 0, r = 0;
      int nl = 0, nr = 0;
      for (int c = 0; c < channels; ++c) {
        float v = read(frame + static_cast<size_t>(c) * bytesPerSample);
        if (c % 2 == 0) l += v, ++nl; else r += v, ++nr;
      }
      // Averaging keeps each side within -1..1. With six channels, left is the mean of indices 0,
      // 2 and 4.
      clip->samples[f * 2] = l / static_cast<float>(nl);
      clip->samples[f * 2 + 1] = r / static_cast<float>(std::max(nr, 1));
    }
  }
  return clip;
}

// ---- mixer groups ---------------------------------------------------------------------------------

bool AudioMixerGroup::SetFloat(std::string_view parameter, float value) {
  // std::clamp lets NaN through, so it is refused here and the old value stays. Finite values out
  // of range are clamped and still count as set: a Pitch of 5 is stored as 3 and returns true.
  if (!std::isfinite(value)) return false;
  if (parameter == "Pitch") {
    pitch_.store(std::clamp(value, 0.0f, 3.0f));
    return true;
  }
  if (parameter == "Volume") {
    volume_.store(std::clamp(value, 0.0f, 1.0f));
    return true;
  }
  return false;
}

bool AudioMixerGroup::GetFloat(std::string_view parameter, float& value) const {
  if (parameter == "Pitch") {
    value = pitch_.load();
    return true;
  }
  if (parameter == "Volume") {
    value = volume_.load();
    return true;
  }
  // An unknown parameter leaves the caller's `value` untouched.
  return false;
}

std::shared_ptr<AudioMixerGroup> AudioMixerGroup::Make(std::string name) {
  auto g = std::make_shared<AudioMixerGroup>();
  g->name = std::move(name);
  return g;
}

// ---- the mixer ------------------------------------------------------------------------------------

namespace {

// Bounds the work of one Mix call. Paused voices count too, so a sound started while 32 are held
// is dropped.
constexpr int kVoices = 32;

// One slot of the pool. It is free when neither playing nor paused, and a paused voice keeps
// `playing` set. Slots are reused in place, so `serial` tells the current use from handles given
// out for an earlier one.
struct Voice {
  std::shared_ptr<AudioClip> clip;
  std::shared_ptr<AudioMixerGroup> group;
  double position = 0;     // frames into the clip
  float pitch = 1;
  float gainLeft = 1, gainRight = 1;
  float scale = 1;         // one-shots: their volume scale on top of the source's volume
  bool loop = false;
  bool playing = false;
  bool paused = false;
  // Serials are handed out from 1, so 0 marks a slot that has not been used yet.
  uint32_t serial = 0;
};

// `mutex` guards the voices, the serial counter and the warning flag. The two atomics are read and
// written without it, so volume and device changes do not wait for a running mix.
struct Mixer {
  std::mutex mutex;
  std::array<Voice, kVoices> voices;
  uint32_t nextSerial = 1;
  std::atomic<int> deviceRate{0};
  std::atomic<float> listenerVolume{1.0f};
  bool warnedFull = false;
};

Mixer& TheMixer() {
  static Mixer* m = new Mixer;  // the audio thread may still run at exit
  return *m;
}

// Turns a handle into its voice; the caller holds the lock. If slot 3 was started with serial 7
// and later reused with serial 12, the handle {3, 7} gives null, so an emitter cannot change a
// sound it no longer owns. A finished voice is still found until its slot is reused.
Voice* Find(Mixer& m, VoiceHandle h) {
  if (h.index < 0 || h.index >= kVoices) return nullptr;
  Voice& v = m.voices[static_cast<size_t>(h.index)];
  return v.serial == h.serial ? &v : nullptr;
}

// Starts a voice (the caller holds the lock); an invalid handle when all are busy.
VoiceHandle StartVoice(Mixer& m, std::shared_ptr<AudioClip> clip, std::shared_ptr<AudioMixerGroup> group, float pitch,
                       float scale, bool loop) {
  for (int i = 0; i < kVoices; ++i) {
    Voice& v = m.voices[static_cast<size_t>(i)];
    // A paused voice must keep its slot, or UnPause would have nothing to resume.
    if (v.playing || v.paused) continue;
    v.clip = std::move(clip);
    v.group = std::move(group);
    v.position = 0;
    v.pitch = pitch;
    v.gainLeft = v.gainRight = 0;  // set by the emitter's sync right after
    v.scale = scale;
    v.loop = loop;
    v.playing = true;
    v.paused = false;
    v.serial = m.nextSerial++;
    return VoiceHandle{i, v.serial};
  }
  // Logged the first time only, so a crowded scene does not flood the log.
  if (!m.warnedFull) ENG_LOG_WARN("Audio: all %d voices are busy; a sound is dropped", kVoices);
  m.warnedFull = true;
  return VoiceHandle{};
}

// Clears flags only: the slot holds on to its clip and group until StartVoice overwrites them. A
// stale handle does nothing.
void StopVoice(Mixer& m, VoiceHandle h) {
  if (Voice* v = Find(m, h)) {
    v->playing = false;
    v->paused = false;
  }
}

bool VoicePlaying(Mixer& m, VoiceHandle h) {
  Voice* v = Find(m, h);
  return v && v->playing && !v->paused;
}

// Non-finite input needs its own case because std::clamp passes NaN on. Pitch falls back to normal
// speed, volume to silence.
float SafePitch(float p) { return std::isfinite(p) ? std::clamp(p, 0.0f, 3.0f) : 1.0f; }
float SafeVolume(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

// Left and right gains of a source: distance fade (1 / distance beyond 1 unit) and an equal-power pan.
void Gains(float volume, float spatialBlend, vec3 source, vec3 listener, vec3 right, float& left, float& rightGain) {
  // For volume 1, blend 1 and a source 4 units straight to the right: fade is 0.25, pan is 1 and
  // the angle is a quarter turn, so left gets 0 and right 0.25.
  float blend = std::clamp(std::isfinite(spatialBlend) ? spatialBlend : 0.0f, 0.0f, 1.0f);
  vec3 d = source - listener;
  float distance = glm::length(d);
  float fade = 1.0f / std::max(distance, 1.0f);
  // A source at the listener's position has no direction; it is centred instead of dividing by
  // zero.
  float pan = distance > 1e-4f ? glm::dot(d / distance, right) * blend : 0.0f;  // -1 left .. 1 right
  // Blend moves between the plain and the faded volume: blend 0.5 at distance 4 gives 0.5 + 0.5 *
  // 0.25 = 0.625 of the volume.
  float gain = volume * (1 - blend + blend * fade);
  float angle = (pan + 1) * 0.25f * 3.14159265f;
  // At pan 0 both sides get the full gain; panned sounds lean, never louder.
  left = gain * std::min(1.0f, std::cos(angle) * 1.41421356f);
  rightGain = gain * std::min(1.0f, std::sin(angle) * 1.41421356f);
}

// Per-world audio stage: keeps emitters in step with their fields and advances the frame clock headless.
struct AudioWorld {
  explicit AudioWorld(World& w) : world(w) {
    sources.reserve(64);
    hookId = world.AddStageHook(Stage::EndOfFrame, [this] { Stage(); });
  }
  // The hook captures `this`, so it has to be removed before the object goes.
  ~AudioWorld() { world.RemoveStageHook(hookId); }
  // Where sounds are heard from: the first enabled AudioListener, else the main camera, else the origin.
  void ListenerPose(vec3& position, vec3& right) const {
    const Component* from = nullptr;
    for (AudioListener* l : listeners)
      if (l->IsActiveAndEnabled()) {
        // Listeners are stored in the order they were enabled, so the earliest one wins.
        from = l;
        break;
      }
    if (!from) from = Camera::Main(world);
    position = from ? from->transform().position() : vec3(0);
    right = from ? from->transform().right() : vec3(1, 0, 0);
  }
  void Stage() {
    vec3 listener, right;
    ListenerPose(listener, right);
    for (AudioSource* s : sources) s->Sync(listener, right);
    // Unscaled time keeps the headless clock running while the game is at time scale 0.
    if (!Audio::HasDevice()) HeadlessAudio::Advance(Time::UnscaledDeltaTime());
  }
  World& world;
  std::vector<AudioSource*> sources;
  std::vector<AudioListener*> listeners;
  int hookId = 0;
};

// Syncs one emitter right away (after Play) with the listener of its world.
void SyncNow(AudioSource& s) {
  // Call this without the mixer lock, since Sync takes it.
  vec3 listener, right;
  s.world().Module<AudioWorld>().ListenerPose(listener, right);
  s.Sync(listener, right);
}

}  // namespace

// Adds the voices into `out`, which must hold `frames` * 2 floats (left, right, left, ...). The
// lock is held for the whole mix, so emitter calls wait until it ends and cannot change a voice
// halfway through a block.
void Audio::Mix(float* out, int frames, int sampleRate) {
  std::fill(out, out + static_cast<size_t>(frames) * 2, 0.0f);
  if (sampleRate <= 0) return;
  Mixer& m = TheMixer();
  float master = m.listenerVolume.load();
  std::lock_guard<std::mutex> lock(m.mutex);
  for (Voice& v : m.voices) {
    if (!v.playing || v.paused || !v.clip) continue;
    const AudioClip& clip = *v.clip;
    int clipFrames = clip.frames();
    if (clipFrames == 0) {
      // An empty clip has no sample to read and would make the loop's fmod divide by zero, so the
      // voice ends here.
      v.playing = false;
      continue;
    }
    float groupPitch = v.group ? v.group->pitch() : 1.0f;
    float groupVolume = v.group ? v.group->volume() : 1.0f;
    // Clip frames per output frame, which also converts the sample rate: a 22050 Hz clip on a
    // 44100 Hz output moves 0.5 at pitch 1 and 1 at pitch 2.
    double step = static_cast<double>(clip.sampleRate) / sampleRate * v.pitch * groupPitch;
    float gl = v.gainLeft * groupVolume * master, gr = v.gainRight * groupVolume * master;
    for (int f = 0; f < frames; ++f) {
      // Tested before reading, so `position` is a valid index below. A voice that reaches its end
      // exactly with the block still counts as playing until the next Mix.
      if (v.position >= clipFrames) {
        if (!v.loop) {
          v.playing = false;
          break;
        }
        // Keeps the overshoot so that loops stay in time: in a 100-frame clip, 100.5 continues at
        // 0.5. It also copes with steps longer than the clip.
        v.position = std::fmod(v.position, static_cast<double>(clipFrames));
      }
      int i0 = static_cast<int>(v.position);
      // The last frame blends into the first when looping, which avoids a jump at the seam;
      // otherwise it blends with itself.
      int i1 = i0 + 1 < clipFrames ? i0 + 1 : (v.loop ? 0 : i0);
      // Weight of the second frame: position 10.25 takes 0.75 of frame 10 and 0.25 of frame 11.
      float t = static_cast<float>(v.position - i0);
      float l, r;
      if (clip.channels == 1) {
        l = r = clip.samples[static_cast<size_t>(i0)] * (1 - t) + clip.samples[static_cast<size_t>(i1)] * t;
      } else {
        l = clip.samples[static_cast<size_t>(i0) * 2] * (1 - t) + clip.samples[static_cast<size_t>(i1) * 2] * t;
        r = clip.samples[static_cast<size_t>(i0) * 2 + 1] * (1 - t) + clip.samples[static_cast<size_t>(i1) * 2 + 1] * t;
      }
      out[f * 2] += l * gl;
      out[f * 2 + 1] += r * gr;
      v.position += step;
    }
  }
  // Clamped once after all voices are summed: two at 0.7 add up to 1.4 and come out as 1.
  for (int i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

// The rate doubles as the "device present" flag: HasDevice tests for a rate above 0, and
// DetachDevice stores 0.
void Audio::AttachDevice(int sampleRate) { TheMixer().deviceRate.store(sampleRate); }
void Audio::DetachDevice() { TheMixer().deviceRate.store(0); }
bool Audio::HasDevice() { return TheMixer().deviceRate.load() > 0; }

void Audio::SetListenerVolume(float volume) { TheMixer().listenerVolume.store(SafeVolume(volume)); }
float Audio::ListenerVolume() { return TheMixer().listenerVolume.load(); }

// Counts one-shots as well as main voices; a voice leaves the count when it is stopped, paused or
// mixed past its end.
int Audio::PlayingVoices() {
  Mixer& m = TheMixer();
  std::lock_guard<std::mutex> lock(m.mutex);
  int n = 0;
  for (const Voice& v : m.voices) n += v.playing && !v.paused;
  return n;
}

// Uses a temporary object that outlives the sound. The delay is in game time, so the clip's length
// is multiplied by the time scale: 2 seconds at scale 0.5 become 1 game second, which lasts 2 real
// ones while the scale holds.
void Audio::PlayClipAtPoint(std::shared_ptr<AudioClip> clip, vec3 position, float volume) {
  World* world = World::CurrentOrNull();
  if (!clip || !world) {
    ENG_LOG_WARN("Audio::PlayClipAtPoint: %s", clip ? "no world exists" : "no clip");
    return;
  }
  Object* emitter = world->CreateObject("One shot audio");
  // Placed before Play, which works out the first gains from this position.
  emitter->transform().SetPosition(position);
  AudioSource* source = emitter->AddComponent<AudioSource>();
  source->clip = clip;
  source->volume = volume;
  source->spatialBlend = 1;
  source->Play();
  // Gone once the clip has played (game time, like every delayed destroy).
  world->Destroy(emitter, clip->length() * std::max(Time::TimeScale(), 0.01f));
}

// ---- content fields -------------------------------------------------------------------------------

namespace {
// Null clears the field. A value of the wrong type or a failed load is reported at `at` and leaves
// the field as it was.
template <class T>
void ReadAssetPointer(FieldContext& c, const Json& j, std::shared_ptr<T>& v, const std::string& at, const char* what) {
  if (j.is_null()) {
    v.reset();
    return;
  }
  if (!j.is_string()) {
    c.Error(at, std::string("expected the resource path of ") + what + ", got " + j.type_name());
    return;
  }
  std::string error;
  std::shared_ptr<void> loaded = Resources::LoadAny(std::type_index(typeid(T)), j.get<std::string>(), error);
  if (!loaded) {
    c.Error(at, error);
    return;
  }
  // The cast relies on the loader having been chosen by T's type index, as the void pointer
  // carries no type of its own.
  v = std::static_pointer_cast<T>(loaded);
  // Remembered so that WriteField can write the same path back.
  v->path = j.get<std::string>();
}
}  // namespace

void ReadField(FieldContext& c, const Json& j, std::shared_ptr<AudioClip>& v, const std::string& at) {
  ReadAssetPointer(c, j, v, at, "a sound");
}
// A clip without a path, such as one built in code, is written as null because content refers to
// sounds by path.
Json WriteField(FieldContext&, const std::shared_ptr<AudioClip>& v) {
  return v && !v->path.empty() ? Json(v->path) : Json(nullptr);
}
void ReadField(FieldContext& c, const Json& j, std::shared_ptr<AudioMixerGroup>& v, const std::string& at) {
  ReadAssetPointer(c, j, v, at, "a mixer group");
}
Json WriteField(FieldContext&, const std::shared_ptr<AudioMixerGroup>& v) {
  return v && !v->path.empty() ? Json(v->path) : Json(nullptr);
}

// ---- the emitter ----------------------------------------------------------------------------------

void AudioSource::Play() {
  Mixer& m = TheMixer();
  {
    std::lock_guard<std::mutex> lock(m.mutex);
    // Playing again restarts the main voice from the beginning; one-shots carry on.
    StopVoice(m, voice_);
    voice_ = VoiceHandle{};
    paused_ = false;
    // Without a clip, Play acts as a stop of the main voice.
    if (!clip) return;
    voice_ = StartVoice(m, clip, outputAudioMixerGroup, SafePitch(pitch), 1, loop);
  }
  // Runs after the lock is released, because Sync locks the same mutex and std::mutex may not be
  // locked twice by one thread. Until this call the new voice is silent.
  SyncNow(*this);
}

// Ends the one-shots too, unlike Play and Pause, which touch the main voice alone.
void AudioSource::Stop() {
  Mixer& m = TheMixer();
  std::lock_guard<std::mutex> lock(m.mutex);
  StopVoice(m, voice_);
  for (VoiceHandle h : oneShots_) StopVoice(m, h);
  oneShots_.clear();
  voice_ = VoiceHandle{};
  paused_ = false;
}

void AudioSource::Pause() {
  Mixer& m = TheMixer();
  std::lock_guard<std::mutex> lock(m.mutex);
  // With no voice playing, `paused_` stays as it is. The paused voice keeps its position, and Mix
  // skips it.
  if (Voice* v = Find(m, voice_); v && v->playing) {
    v->paused = true;
    paused_ = true;
  }
}

void AudioSource::UnPause() {
  Mixer& m = TheMixer();
  std::lock_guard<std::mutex> lock(m.mutex);
  if (Voice* v = Find(m, voice_); v && v->paused) v->paused = false;
  paused_ = false;
}

// True while the main voice or any one-shot sounds; a paused main voice does not count.
bool AudioSource::isPlaying() const {
  Mixer& m = TheMixer();
  std::lock_guard<std::mutex> lock(m.mutex);
  if (VoicePlaying(m, voice_)) return true;
  for (VoiceHandle h : oneShots_)
    if (VoicePlaying(m, h)) return true;
  return false;
}

void AudioSource::PlayOneShot(std::shared_ptr<AudioClip> oneShot, float volumeScale) {
  if (!oneShot) return;
  Mixer& m = TheMixer();
  {
    std::lock_guard<std::mutex> lock(m.mutex);
    // Drops handles of finished one-shots so the list does not grow with each call.
    oneShots_.erase(std::remove_if(oneShots_.begin(), oneShots_.end(),
                                   [&](VoiceHandle h) { return !VoicePlaying(m, h); }),
                    oneShots_.end());
    // The scale has no upper limit: 2 on a source at volume 0.5 gives full gain. A non-finite
    // scale is silent.
    VoiceHandle h = StartVoice(m, std::move(oneShot), outputAudioMixerGroup, SafePitch(pitch),
                               std::isfinite(volumeScale) ? std::max(volumeScale, 0.0f) : 0.0f, false);
    // When all voices are busy the handle is invalid and there is nothing to track.
    if (h.index >= 0) oneShots_.push_back(h);
  }
  SyncNow(*this);
}

float AudioSource::time() const {
  Mixer& m = TheMixer();
  std::lock_guard<std::mutex> lock(m.mutex);
  Voice* v = Find(m, voice_);
  if (!v || !v->clip || v->clip->sampleRate <= 0) return 0;
  // Time within the clip, not time elapsed: frame 22050 of a 44100 Hz clip is 0.5 seconds at
  // whatever pitch it plays.
  return static_cast<float>(v->position / v->clip->sampleRate);
}

// Copies the source's fields to its voices, so changes made during playback are heard from the
// next sync. The clip is not copied: a new one waits for Play.
void AudioSource::Sync(vec3 listener, vec3 right) {
  float left, rightGain;
  // Worked out before taking the lock to hold up the audio thread less. Mute sets the gain to zero
  // while the voice moves on, so unmuting does not resume from where it was muted.
  Gains(mute ? 0.0f : SafeVolume(volume), spatialBlend, transform().position(), listener, right, left, rightGain);
  Mixer& m = TheMixer();
  std::lock_guard<std::mutex> lock(m.mutex);
  if (Voice* v = Find(m, voice_)) {
    v->gainLeft = left * v->scale;
    v->gainRight = rightGain * v->scale;
    v->pitch = SafePitch(pitch);
    v->loop = loop;
    v->group = outputAudioMixerGroup;
  }
  // `loop` is left out here, so one-shots end even on a looping source.
  for (VoiceHandle h : oneShots_)
    if (Voice* v = Find(m, h)) {
      v->gainLeft = left * v->scale;
      v->gainRight = rightGain * v->scale;
      v->pitch = SafePitch(pitch);
      v->group = outputAudioMixerGroup;
    }
}

void AudioListener::OnEnable() { world().Module<AudioWorld>().listeners.push_back(this); }

void AudioListener::OnDisable() {
  // The module may not be there, and then there is no list to leave.
  if (AudioWorld* aw = world().FindModule<AudioWorld>())
    aw->listeners.erase(std::remove(aw->listeners.begin(), aw->listeners.end(), this), aw->listeners.end());
}

void AudioSource::OnEnable() {
  world().Module<AudioWorld>().sources.push_back(this);
  if (playOnAwake) Play();
}

void AudioSource::OnDisable() {
  // Disabling silences the source; once it is off the list, nothing would update its gains.
  Stop();
  if (AudioWorld* aw = world().FindModule<AudioWorld>())
    aw->sources.erase(std::remove(aw->sources.begin(), aw->sources.end(), this), aw->sources.end());
}

void AudioSource::OnDestroy() { Stop(); }

// These strings are the keys used in content, so renaming one breaks files that set it.
void AudioSource::Reflect(Fields& f) {
  f("clip", clip);
  f("volume", volume);
  f("pitch", pitch);
  f("loop", loop);
  f("spatialBlend", spatialBlend);
  f("playOnAwake", playOnAwake);
  f("mute", mute);
  f("outputAudioMixerGroup", outputAudioMixerGroup);
}


// ---- registration ---------------------------------------------------------------------------------

namespace {
std::shared_ptr<AudioClip> LoadWavFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that cannot be opened reads as zero bytes, so one test covers both cases.
  if (bytes.empty() || bytes.size() > Resources::kMaxFileBytes) {
    ENG_LOG_WARN("%s: cannot read the sound (missing, empty or larger than %zu bytes)", file.c_str(),
                 Resources::kMaxFileBytes);
    return nullptr;
  }
  std::string error;
  // The clip is named after the file: "Sounds/step.wav" gives "step.wav". Without a slash, rfind
  // returns npos, npos + 1 wraps to 0 and the whole string is kept.
  std::shared_ptr<AudioClip> clip = AudioClip::FromWav(bytes.data(), bytes.size(), file.substr(file.rfind('/') + 1), error);
  if (!clip) ENG_LOG_WARN("%s", error.c_str());
  return clip;
}

// {"name": "SFX", "Pitch": 1, "Volume": 1}
std::shared_ptr<AudioMixerGroup> LoadMixerFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  std::optional<Json> json = Resources::ParseJson(text, error);
  std::string name = file.substr(file.rfind('/') + 1);
  if (!json || !json->is_object()) {
    ENG_LOG_WARN("%s: %s", file.c_str(), json ? "expected an object" : error.c_str());
    return nullptr;
  }
  // The file name stands in when the JSON has no "name".
  auto group = AudioMixerGroup::Make(json->value("name", name));
  for (auto it = json->begin(); it != json->end(); ++it) {
    if (it.key() == "name") continue;
    // A bad entry is logged and skipped; the group is still returned with the settings that were
    // valid.
    if (!it->is_number() || !group->SetFloat(it.key(), it->get<float>()))
      ENG_LOG_WARN("%s: /%s: expected a number for Pitch or Volume", file.c_str(), it.key().c_str());
  }
  return group;
}
}  // namespace

void RegisterAudioComponents() {
  ComponentTypes::Register<AudioSource>("AudioSource");
  ComponentTypes::Register<AudioListener>("AudioListener");
  // The loaders registered here are what ReadAssetPointer reaches through Resources, so content
  // with sounds or mixer groups needs this call first.
  Resources::RegisterLoader<AudioClip>({".wav"}, LoadWavFile);
  Resources::RegisterLoader<AudioMixerGroup>({".mixer.json"}, LoadMixerFile);
}

}  // namespace eng
