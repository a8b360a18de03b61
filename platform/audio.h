// Sound: clips (WAV files), emitters on objects (AudioSource), one-shots at a point, the listener's
// volume, and mixer groups with exposed parameters ("Pitch", "Volume"). One mixer sums the playing voices;
// the SDL backend pulls it from its audio thread, headless runs advance it on the frame clock (silent).
// Playback runs on real time: the game's time scale reaches sounds only through a group's "Pitch".
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Reflect.h"

namespace eng {

class World;

/// Decoded sound: float samples, interleaved when stereo.
class AudioClip {
 public:
  std::string name;
  std::string path;                ///< resource path when loaded from a file
  int sampleRate = 22050;          ///< frames per second
  int channels = 1;                ///< 1 or 2
  std::vector<float> samples;      ///< -1..1, frames x channels

  /// Number of frames.
  int frames() const { return channels > 0 ? static_cast<int>(samples.size()) / channels : 0; }
  /// Seconds at pitch 1.
  float length() const { return sampleRate > 0 ? static_cast<float>(frames()) / static_cast<float>(sampleRate) : 0; }
  /// Decodes a RIFF WAVE file (PCM 8/16/24/32-bit or 32-bit float, mono or stereo; more channels are mixed
  /// down to stereo); null with `error` naming what is wrong.
  static std::shared_ptr<AudioClip> FromWav(const uint8_t* data, size_t size, std::string name, std::string& error);
};

/// A mixer group that sources route to; its exposed parameters scale them ("Pitch" and "Volume", 1 by default).
class AudioMixerGroup {
 public:
  std::string name;
  std::string path;                ///< resource path when loaded from a file

  /// Sets an exposed parameter; false (and nothing changes) for names the group does not expose.
  bool SetFloat(std::string_view parameter, float value);
  /// Reads an exposed parameter; false when the group does not expose it.
  bool GetFloat(std::string_view parameter, float& value) const;
  /// Current pitch multiplier (0..3) and volume multiplier (0..1).
  float pitch() const { return pitch_.load(); }
  float volume() const { return volume_.load(); }
  /// A group exposing "Pitch" and "Volume".
  static std::shared_ptr<AudioMixerGroup> Make(std::string name);

 private:
  std::atomic<float> pitch_{1.0f};
  std::atomic<float> volume_{1.0f};
};

/// Handle of a voice in the mixer.
struct VoiceHandle {
  int index = -1;
  uint32_t serial = 0;
};

/// A sound emitter at its object's position.
class AudioSource : public Component {
 public:
  std::shared_ptr<AudioClip> clip;
  float volume = 1;               ///< 0..1
  float pitch = 1;                ///< playback speed, 0..3
  bool loop = false;
  float spatialBlend = 0;         ///< 0: heard the same everywhere; 1: fades with distance from the listener
  bool playOnAwake = false;       ///< plays when enabled
  bool mute = false;
  std::shared_ptr<AudioMixerGroup> outputAudioMixerGroup;

  /// Plays `clip` from the start (a playing one restarts).
  void Play();
  /// Stops the clip and every one-shot of this source.
  void Stop();
  /// Holds the clip where it is.
  void Pause();
  /// Goes on from where Pause held it.
  void UnPause();
  /// True while the clip or a one-shot of this source plays (paused counts as not playing).
  bool isPlaying() const;
  /// Plays `oneShot` once over whatever plays, at volume x volumeScale.
  void PlayOneShot(std::shared_ptr<AudioClip> oneShot, float volumeScale = 1);
  /// Seconds into the clip.
  float time() const;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void Reflect(Fields& f) override;

  /// Pushes volume, pitch and position (heard from `listener`, with `right` its right) to the mixer;
  /// the audio stage calls this once a frame.
  void Sync(vec3 listener, vec3 right);

 private:
  VoiceHandle voice_;
  std::vector<VoiceHandle> oneShots_;
  bool paused_ = false;
};

/// Marks where sounds are heard from (without one: the main camera).
class AudioListener : public Component {
 public:
  void OnEnable() override;
  void OnDisable() override;
  void Reflect(Fields&) override {}
};

/// The audio facade: one-shots at a point, the listener's volume, and the hooks a sound device uses to
/// pull the mixer (without a device the mixer runs on the frame clock).
class Audio {
 public:
  /// Plays `clip` once at `position` (fully spatial) on an emitter object that removes itself when done.
  static void PlayClipAtPoint(std::shared_ptr<AudioClip> clip, vec3 position, float volume = 1);
  /// Global output volume 0..1 (0 silences everything, playing sounds go on silently).
  static void SetListenerVolume(float volume);
  static float ListenerVolume();
  /// Voices playing now.
  static int PlayingVoices();

  /// A device pulls the mixer at `sampleRate` (stereo float); the frame clock stops advancing it.
  static void AttachDevice(int sampleRate);
  /// The device is gone; the frame clock advances the mixer again.
  static void DetachDevice();
  /// True while a device pulls the mixer.
  static bool HasDevice();
  /// Mixes `frames` stereo frames into `out` (2 x frames floats), advancing every voice (audio thread).
  static void Mix(float* out, int frames, int sampleRate);
};

// Content fields: clips and mixer groups by resource path ("Sounds/Pop", "Sounds/SFX").
void ReadField(FieldContext& c, const Json& j, std::shared_ptr<AudioClip>& v, const std::string& at);
Json WriteField(FieldContext& c, const std::shared_ptr<AudioClip>& v);
void ReadField(FieldContext& c, const Json& j, std::shared_ptr<AudioMixerGroup>& v, const std::string& at);
Json WriteField(FieldContext& c, const std::shared_ptr<AudioMixerGroup>& v);

/// Registers AudioSource and AudioListener, and the loaders of ".wav" clips and ".mixer.json" groups.
void RegisterAudioComponents();

}  // namespace eng
