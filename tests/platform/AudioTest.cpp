/*
 * Checks WAV decoding and audio playback without a sound device. Small square-wave files are built
 * in memory and decoded into clips, which an AudioSource then plays while the headless world is
 * stepped frame by frame. Results are read from the source's playing state and time and from the
 * peak level of the headless backend. The listener volume is global, so the fixture sets it to 1
 * before and after each test. The last test loads real assets by path instead.
 */
#include "platform/audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/backend/headless/HeadlessAudio.h"
#include "platform/camera.h"
#include "platform/engine/Object.h"
#include "platform/engine/Resources.h"
#include "support/HeadlessWorld.h"

namespace eng {
namespace {

// A RIFF WAVE file in memory: `frames` frames of a full-scale square wave.
std::vector<uint8_t> MakeWav(int format, int bits, int channels, int rate, int frames) {
  std::vector<uint8_t> out;
  // Writes the low byte first whatever the host's byte order, as RIFF requires.
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i))); };
  auto u16 = [&](uint16_t v) { for (int i = 0; i < 2; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i))); };
  // Multiplies before dividing, so that sample sizes below a byte work: 10 frames of 4 bits are 40
  // / 8 = 5 bytes.
  uint32_t bytes = static_cast<uint32_t>(frames * channels * bits / 8);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the format chunk and 8
  // for the data chunk's header make 36, plus the samples.
  u32(36 + bytes);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  u32(16);
  u16(static_cast<uint16_t>(format));
  u16(static_cast<uint16_t>(channels));
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate * channels * bits / 8));
  u16(static_cast<uint16_t>(channels * bits / 8));
  u16(static_cast<uint16_t>(bits));
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  u32(bytes);
  for (int f = 0; f < frames; ++f)
    for (int c = 0; c < channels; ++c) {
      // Four frames high, then four low, the same on every channel. Frame 0 is therefore high and
      // frame 4 is the first low one, which the decoding test uses.
      bool high = (f / 4) % 2 == 0;
      if (format == 3) {
        float v = high ? 0.5f : -0.5f;
        uint32_t u;
        // Copies the bit pattern of the float, since a cast would convert the value to an integer.
        std::memcpy(&u, &v, 4);
        u32(u);
      } else if (bits == 8) {
        // 8-bit samples are unsigned with silence at 128, so 192 and 64 are 64 steps either way,
        // half of the range. The other branches write signed values at the same half level, such
        // as 16384 of 32768.
        out.push_back(high ? 192 : 64);
      } else if (bits == 16) {
        u16(static_cast<uint16_t>(high ? 16384 : -16384));
      } else if (bits == 24) {
        int32_t v = high ? (1 << 22) : -(1 << 22);
        // Only the low three bytes are stored. For the negative level these are 00 00 C0, and the
        // decoder has to extend the sign itself.
        for (int i = 0; i < 3; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
      } else {
        u32(static_cast<uint32_t>(high ? (1 << 30) : -(1 << 30)));
      }
    }
  return out;
}

// A mono 16-bit clip of the given length; 0.5 s at 8000 Hz is 4000 frames. The error text is
// dropped, so a failed decode would only show as a null clip.
std::shared_ptr<AudioClip> Clip(float seconds, int rate = 8000) {
  auto bytes = MakeWav(1, 16, 1, rate, static_cast<int>(seconds * rate));
  std::string error;
  return AudioClip::FromWav(bytes.data(), bytes.size(), "test", error);
}

// The same wave in each supported encoding has to come out as the same floats, about 0.5 and -0.5,
// whatever the sample size.
TEST(WavTest, DecodesEverySampleFormatToHalfScale) {
  struct Case {
    int format, bits, channels;
  };
  const Case cases[] = {{1, 8, 1}, {1, 16, 1}, {1, 24, 1}, {1, 32, 1}, {3, 32, 1}, {1, 16, 2}, {1, 16, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " bits " << c.bits << " channels " << c.channels);
    auto bytes = MakeWav(c.format, c.bits, c.channels, 11025, 100);
    std::string error;
    auto clip = AudioClip::FromWav(bytes.data(), bytes.size(), "sq", error);
    ASSERT_NE(clip, nullptr) << error;
    EXPECT_EQ(clip->frames(), 100);
    // Mono stays mono; more than two channels are reduced to stereo, so the 6-channel case must
    // report 2.
    EXPECT_EQ(clip->channels, c.channels >= 2 ? 2 : 1);
    EXPECT_EQ(clip->sampleRate, 11025);
    EXPECT_NEAR(clip->samples[0], 0.5f, 0.01f);
    // Samples are interleaved, so frame 4 starts at 4 x channels: index 4 for mono and 8 for
    // stereo.
    EXPECT_NEAR(clip->samples[static_cast<size_t>(4 * clip->channels)], -0.5f, 0.01f);
    EXPECT_NEAR(clip->length(), 100.0f / 11025, 1e-6f);
  }
}

// Each broken file must give null and a message with both the reason and the file's name, so that
// a bad asset can be found from the log.
TEST(WavTest, BadFilesAreRefusedWithTheReason) {
  struct Case {
    std::vector<uint8_t> bytes;
    const char* reason;
  };
  auto noData = MakeWav(1, 16, 1, 8000, 10);
  noData[36] = 'x';  // the data chunk's tag
  auto adpcm = MakeWav(2, 4, 1, 8000, 10);
  auto tooFast = MakeWav(1, 16, 1, 999999, 10);
  auto cut = MakeWav(1, 16, 1, 8000, 10);
  // The format chunk's body covers bytes 20 to 35, so a cut at 30 ends in the middle of it.
  cut.resize(30);
  std::vector<Case> cases = {{{'n', 'o', 'p', 'e'}, "not a RIFF"},
                             {noData, "no data chunk"},
                             {adpcm, "unsupported sample format"},
                             {tooFast, "not playable"},
                             {cut, "cut short"}};
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(AudioClip::FromWav(c.bytes.data(), c.bytes.size(), "bad.wav", error), nullptr);
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_NE(error.find("bad.wav"), std::string::npos) << error;
  }
}

// Fixture with a single source on its own object. Clips are assigned by each test.
class AudioTest : public test::HeadlessWorld {
 protected:
  void SetUp() override {
    Audio::SetListenerVolume(1);
    emitter = world.CreateObject("Emitter");
    source = emitter->AddComponent<AudioSource>();
  }
  void TearDown() override { Audio::SetListenerVolume(1); }
  // Seconds of frames until the source stops (capped).
  float SecondsUntilStopped(float cap = 5) {
    float t = 0;
    while (source->isPlaying() && t < cap) {
      Step();
      t += kFrame;
    }
    return t;
  }
  Object* emitter = nullptr;
  AudioSource* source = nullptr;
};

TEST_F(AudioTest, AClipPlaysForItsLengthScaledByPitchAndGroupPitch) {
  source->clip = Clip(0.5f);
  source->Play();
  EXPECT_TRUE(source->isPlaying());
  EXPECT_NEAR(SecondsUntilStopped(), 0.5f, 0.05f);
  source->pitch = 2;
  source->Play();
  EXPECT_NEAR(SecondsUntilStopped(), 0.25f, 0.05f);
  auto sfx = AudioMixerGroup::Make("SFX");
  source->outputAudioMixerGroup = sfx;
  source->pitch = 1;
  // The group's pitch multiplies the source's: 0.5 s / (1 x 0.5) = 1 s. SetFloat returns false for
  // a name the group does not expose.
  EXPECT_TRUE(sfx->SetFloat("Pitch", 0.5f));
  EXPECT_FALSE(sfx->SetFloat("Reverb", 1)) << "only exposed parameters";
  float pitch = 0;
  EXPECT_TRUE(sfx->GetFloat("Pitch", pitch));
  EXPECT_EQ(pitch, 0.5f);
  source->Play();
  EXPECT_NEAR(SecondsUntilStopped(), 1.0f, 0.05f) << "the group's pitch slows it down";
}

TEST_F(AudioTest, PauseHoldsLoopKeepsGoingStopEndsEverything) {
  source->clip = Clip(0.2f);
  source->loop = true;
  source->Play();
  StepSeconds(0.5f);
  EXPECT_TRUE(source->isPlaying()) << "a looped clip goes on";
  source->Pause();
  // Compared exactly after 0.3 s of frames: a paused source must not advance at all. It also
  // reports that it is not playing, though it can still be resumed.
  float held = source->time();
  StepSeconds(0.3f);
  EXPECT_FALSE(source->isPlaying());
  EXPECT_EQ(source->time(), held);
  source->UnPause();
  Step();
  EXPECT_TRUE(source->isPlaying());
  source->PlayOneShot(Clip(1.0f));
  source->Stop();
  EXPECT_FALSE(source->isPlaying()) << "stop also ends one-shots";
}

// The clip lasts 0.1 s and the one-shot 0.6 s. After 0.3 s only the one-shot is left, and after
// 0.8 s neither is, so isPlaying has to cover both.
TEST_F(AudioTest, OneShotsOverlapAndCountAsPlaying) {
  source->clip = Clip(0.1f);
  source->Play();
  source->PlayOneShot(Clip(0.6f), 0.5f);
  int before = Audio::PlayingVoices();
  // The voice count covers the whole audio system and not just this source, hence at least two and
  // not exactly two.
  EXPECT_GE(before, 2);
  StepSeconds(0.3f);
  EXPECT_TRUE(source->isPlaying()) << "the one-shot still plays after the clip ended";
  StepSeconds(0.5f);
  EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioTest, ListenerVolumeSilencesButPlaybackGoesOn) {
  source->clip = Clip(1.0f);
  source->Play();
  Step();
  // The test wave peaks at half scale, so 0.2 leaves room for mixing gain while still proving that
  // there is sound.
  EXPECT_GT(HeadlessAudio::LastPeak(), 0.2f);
  Audio::SetListenerVolume(0);
  Step();
  EXPECT_EQ(HeadlessAudio::LastPeak(), 0.0f);
  EXPECT_TRUE(source->isPlaying());
  Audio::SetListenerVolume(7);
  EXPECT_EQ(Audio::ListenerVolume(), 1.0f) << "clamped to 0..1";
}

// The camera serves as the listener and the emitter starts in the same place. Ten units away the
// peak must fall to a tenth, within 2 % of the near level.
TEST_F(AudioTest, SpatialSoundsFadeWithDistanceFromTheListener) {
  Object* cam = world.CreateObject("Main Camera");
  cam->AddComponent<Camera>();
  source->clip = Clip(1.0f);
  source->spatialBlend = 1;
  // Looping keeps the sound alive for all three measurements, so a drop in the peak can only come
  // from the distance.
  source->loop = true;
  source->Play();
  Step(2);
  float near = HeadlessAudio::LastPeak();
  emitter->transform().SetPosition(vec3(0, 0, 10));
  Step(2);
  float far = HeadlessAudio::LastPeak();
  EXPECT_NEAR(far, near / 10, near * 0.02f);
  source->spatialBlend = 0;
  Step(2);
  EXPECT_NEAR(HeadlessAudio::LastPeak(), near, near * 0.02f) << "2-D sounds ignore distance";
}

TEST_F(AudioTest, PlayClipAtPointUsesAnEmitterThatRemovesItself) {
  auto clip = Clip(0.3f);
  size_t before = world.ObjectCount();
  Audio::PlayClipAtPoint(clip, vec3(1, 2, 3), 0.8f);
  Object* shot = world.FindActive("One shot audio");
  ASSERT_NE(shot, nullptr);
  EXPECT_TRUE(shot->GetComponent<AudioSource>()->isPlaying());
  EXPECT_EQ(shot->transform().position(), vec3(1, 2, 3));
  // Longer than the 0.3 s clip, which leaves time for the emitter to be removed after playback
  // ends. The object count then has to match the one taken before.
  StepSeconds(0.5f);
  EXPECT_EQ(world.ObjectCount(), before) << "gone once the clip has played";
  Audio::PlayClipAtPoint(nullptr, vec3(0), 1);  // logged, nothing made
  EXPECT_EQ(world.ObjectCount(), before);
}

// Loads clips and groups by path, then reads a source from JSON and writes it back.
TEST_F(AudioTest, ContentNamesClipsAndGroupsByPath) {
  RegisterAudioComponents();
  auto pop = Resources::Load<AudioClip>("Sounds/Pop");
  ASSERT_NE(pop, nullptr);
  EXPECT_EQ(pop->sampleRate, 22050);
  EXPECT_GT(pop->length(), 0.05f);
  EXPECT_LT(pop->length(), 0.5f);
  auto sfx = Resources::Load<AudioMixerGroup>("Sounds/SFX");
  ASSERT_NE(sfx, nullptr);
  float pitch = 0;
  EXPECT_TRUE(sfx->GetFloat("Pitch", pitch));
  EXPECT_EQ(pitch, 1.0f);
  FieldContext c;
  AudioSource loaded;
  Json j = Json::parse(R"({"clip": "Sounds/Ding", "outputAudioMixerGroup": "Sounds/SFX", "loop": true})");
  Fields f(Fields::Mode::Read, j, c, "");
  loaded.Reflect(f);
  EXPECT_TRUE(c.errors.empty());
  // Compares pointers: loading the same path again has to return the same shared clip, not a
  // second decoded copy.
  EXPECT_EQ(loaded.clip, Resources::Load<AudioClip>("Sounds/Ding"));
  EXPECT_EQ(loaded.outputAudioMixerGroup, sfx);
  Json out = Json::object();
  Fields w(Fields::Mode::Write, out, c, "");
  loaded.Reflect(w);
  // Writing turns the clip back into the path it was loaded from, so a saved source can be read
  // again.
  EXPECT_EQ(out["clip"], "Sounds/Ding");
}

}  // namespace
}  // namespace eng
