// cradle-sounds: writes the game's own sound set as small WAV files (mono, 22050 Hz, 16-bit) from
// recipes of oscillators, noise, filters and envelopes, so every sound is made here and reproducible.
//   cradle-sounds [--list] [FOLDER]     FOLDER defaults to the source tree's assets/Sounds
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Samples per second, used for each conversion between time and sample index; a tone above half of
// it, 11025 Hz, would fold back to a lower pitch.
constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;
using Samples = std::vector<float>;

// ---- building blocks ------------------------------------------------------------------------------

// Deterministic noise: the same recipe gives the same file on every machine.
struct Noise {
  uint32_t state;
  // Zero is replaced because the shifts and XORs in Next would keep a zero state at zero forever.
  explicit Noise(uint32_t seed) : state(seed ? seed : 1) {}
  float Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // The state spans the 32-bit range without zero, so dividing by 2^31 and subtracting 1 gives
    // -1 to 1. For example, 3221225472 becomes 1.5 and then 0.5.
    return static_cast<float>(state) / 2147483648.0f - 1.0f;
  }
};

// Band-pass / low-pass biquad (RBJ cookbook) whose frequency may change every sample.
struct Biquad {
  enum Kind { LowPass, BandPass, HighPass } kind;
  // The last two inputs and outputs. They carry over from call to call, so each separate sound
  // needs its own filter.
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  explicit Biquad(Kind k) : kind(k) {}
  float Run(float x, double frequency, double q) {
    // Keeps the angle `w` strictly between 0 and pi, where its sine is positive and the filter
    // stays stable for a positive `q`. The upper limit is 9922.5 Hz.
    frequency = std::clamp(frequency, 20.0, kRate * 0.45);
    double w = 2 * kPi * frequency / kRate, c = std::cos(w), alpha = std::sin(w) / (2 * q);
    double b0, b1, b2;
    if (kind == LowPass) {
      b0 = (1 - c) / 2, b1 = 1 - c, b2 = (1 - c) / 2;
    } else if (kind == HighPass) {
      b0 = (1 + c) / 2, b1 = -(1 + c), b2 = (1 + c) / 2;
    } else {
      // This form passes the centre frequency at gain 1, and a higher `q` narrows the band around
      // it without raising the peak.
      b0 = alpha, b1 = 0, b2 = -alpha;
    }
    double a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
    double y = (b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2) / a0;
    // The older value has to be shifted first; otherwise both history slots would hold the newest
    // sample.
    x2 = x1, x1 = x, y2 = y1, y1 = y;
    return static_cast<float>(y);
  }
};

// Cuts off any fraction of a sample: 0.5 s is 11025 frames, and 0.05 s is 1102, not 1102.5.
int Frames(double seconds) { return static_cast<int>(seconds * kRate); }

// Attack-decay envelope: rises over `attack`, then decays exponentially with time constant `decay`.
double Envelope(double t, double attack, double decay) {
  if (t < 0) return 0;
  if (t < attack) return t / attack;
  // Falls to about 37% after each `decay` seconds and never quite reaches zero. With attack 0.01
  // and decay 0.12, the level at 0.13 s is e^-1.
  return std::exp(-(t - attack) / decay);
}

// A sine tone with a frequency glide and an attack-decay envelope, added into `out` at `start` seconds.
void Tone(Samples& out, double start, double length, double f0, double f1, double attack, double decay, double gain,
          double harmonics = 0) {
  double phase = 0;
  int first = Frames(start), n = Frames(length);
  // Stopping at the buffer's end lets a recipe ask for a longer tail than its file holds. Nothing
  // checks the front, so `start` must not be negative.
  for (int i = 0; i < n && first + i < static_cast<int>(out.size()); ++i) {
    double t = static_cast<double>(i) / kRate;
    double f = f0 + (f1 - f0) * (t / length);
    // Phase is summed sample by sample so that a glide stays continuous and reaches `f1` at the
    // end. Multiplying the current frequency by the time would sweep too far.
    phase += 2 * kPi * f / kRate;
    // With `harmonics` at 1, the second harmonic has half the fundamental's level and the third a
    // quarter. The sum may pass 1, which Finish scales back.
    double s = std::sin(phase) + harmonics * 0.5 * std::sin(2 * phase) + harmonics * 0.25 * std::sin(3 * phase);
    out[static_cast<size_t>(first + i)] += static_cast<float>(s * Envelope(t, attack, decay) * gain);
  }
}

// A bell: inharmonic partials, each decaying faster the higher it is.
void Bell(Samples& out, double start, double f, double decay, double gain) {
  const double ratios[] = {1.0, 2.01, 2.99, 4.17, 5.43};
  const double levels[] = {1.0, 0.5, 0.3, 0.15, 0.08};
  // Partial k decays with decay / (1 + k): at 0.35 the lowest takes 0.35 s and the fifth 0.07 s.
  // Five time constants leave the lowest at under 1%, so the cut is hardly heard.
  for (int k = 0; k < 5; ++k) Tone(out, start, decay * 5, f * ratios[k], f * ratios[k], 0.002, decay / (1 + k), gain * levels[k]);
}

// Filtered noise with an envelope; `frequency(t)` and `gainAt(t)` shape it over time.
void NoiseBand(Samples& out, double start, double length, uint32_t seed, Biquad::Kind kind, double q,
               const std::function<double(double)>& frequency, const std::function<double(double)>& gainAt) {
  // Fresh noise and filter state for each call make a band depend only on its arguments, not on
  // the bands made before it.
  Noise noise(seed);
  Biquad filter(kind);
  int first = Frames(start), n = Frames(length);
  for (int i = 0; i < n && first + i < static_cast<int>(out.size()); ++i) {
    double t = static_cast<double>(i) / kRate;
    // Both functions receive the time since this band's start, not since the start of the file.
    out[static_cast<size_t>(first + i)] += static_cast<float>(filter.Run(noise.Next(), frequency(t), q) * gainAt(t));
  }
}

// Peak to -1 dBFS and short fades at both ends so nothing clicks.
void Finish(Samples& s) {
  float peak = 0;
  for (float v : s) peak = std::max(peak, std::fabs(v));
  // A silent buffer keeps scale 1, which avoids dividing by zero. Because each file is brought to
  // the same peak, a recipe's gains set only the balance between its own layers.
  float scale = peak > 0 ? 0.89f / peak : 1;
  for (float& v : s) v *= scale;
  // 88 samples at this rate, but never more than half the sound, so the two fades cannot overlap.
  int fade = std::min<int>(Frames(0.004), static_cast<int>(s.size()) / 2);
  for (int i = 0; i < fade; ++i) {
    // Starts at 0, so the first and last samples become exactly zero.
    float k = static_cast<float>(i) / fade;
    s[static_cast<size_t>(i)] *= k;
    s[s.size() - 1 - static_cast<size_t>(i)] *= k;
  }
}

bool WriteWav(const std::string& path, const Samples& s) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // WAV numbers are little-endian and these helpers write the bytes as they lie in memory, so the
  // host must be little-endian too.
  auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
  auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
  uint32_t bytes = static_cast<uint32_t>(s.size() * 2);
  std::fwrite("RIFF", 1, 4, f);
  // Counts everything after this field: 36 header bytes plus the samples. A 0.05 s sound has 1102
  // samples, so 2204 data bytes and 2240 here.
  u32(36 + bytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(kRate);
  // Bytes per second, followed by bytes per frame and bits per sample. The three must agree with
  // one channel of 16 bits.
  u32(kRate * 2);
  u16(2);
  u16(16);
  std::fwrite("data", 1, 4, f);
  u32(bytes);
  for (float v : s) {
    // Clamping first keeps the rounded value inside 16 bits; full scale maps to 32767 and -32767.
    auto q = static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
    std::fwrite(&q, 2, 1, f);
  }
  return std::fclose(f) == 0;
}

// Twelve semitones double the frequency: 0 gives 440 Hz, -12 gives 220 and 15 about 1046.5.
double Note(int semitonesFromA4) { return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0); }

// ---- the recipes ----------------------------------------------------------------------------------

struct Recipe {
  // Also the file name, with ".wav" added, so two recipes with the same name would overwrite each
  // other.
  const char* name;
  const char* what;
  // Fixes the buffer's length before `make` runs; whatever `make` adds beyond it is dropped.
  double seconds;
  std::function<void(Samples&)> make;
};

const std::vector<Recipe>& Recipes() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<Recipe> recipes = {
      {"Pop", "a bubbly pop", 0.14,
       [](Samples& s) {
         Tone(s, 0, 0.14, 950, 260, 0.002, 0.03, 1.0);
         // The gain falls linearly to zero at 0.02 s, just as the burst ends, so it stops without
         // a step.
         NoiseBand(s, 0, 0.02, 7, Biquad::HighPass, 0.7, [](double) { return 3000; },
                   [](double t) { return 0.4 * (1 - t / 0.02); });
       }},
      {"Ding", "a bright bell", 1.2, [](Samples& s) { Bell(s, 0, Note(15), 0.35, 1.0); }},
      {"Whoosh", "air rushing past", 0.5,
       [](Samples& s) {
         // The centre climbs from 400 Hz to 3000 Hz at 0.25 s and returns, while the squared sine
         // brings the loudness up and down with it.
         NoiseBand(s, 0, 0.5, 11, Biquad::BandPass, 1.2, [](double t) { return 400 + 2600 * std::sin(kPi * t / 0.5); },
                   [](double t) { return std::pow(std::sin(kPi * t / 0.5), 2.0); });
       }},
      {"Heartbeat", "lub-dub", 0.8,
       [](Samples& s) {
         Tone(s, 0.0, 0.16, 78, 42, 0.008, 0.045, 1.0, 0.3);
         Tone(s, 0.2, 0.14, 66, 38, 0.008, 0.04, 0.75, 0.3);
       }},
      {"Pour", "liquid pouring (loops)", 1.5,
       [](Samples& s) {
         // Two sines of unrelated speed move the centre irregularly within 150 to 1250 Hz.
         NoiseBand(s, 0, 1.5, 23, Biquad::BandPass, 3.0,
                   [](double t) { return 700 + 350 * std::sin(2 * kPi * 7 * t) + 200 * std::sin(2 * kPi * 2.3 * t); },
                   [](double) { return 0.8; });
         NoiseBand(s, 0, 1.5, 29, Biquad::LowPass, 0.8, [](double) { return 500; }, [](double) { return 0.35; });
       }},
      {"Splash", "water splash", 0.7,
       [](Samples& s) {
         NoiseBand(s, 0, 0.7, 31, Biquad::BandPass, 0.9, [](double t) { return 2400 - 1800 * t; },
                   [](double t) { return Envelope(t, 0.01, 0.12); });
         Noise drops(37);
         for (int k = 0; k < 7; ++k) {
           // The random shift is at most 0.02 s either way, so the first drop starts no earlier
           // than 0.06 s. The next draw from the same generator sets the pitch, so adding or
           // reordering draws changes all later drops.
           double at = 0.08 + 0.07 * k + 0.02 * drops.Next();
           Tone(s, at, 0.06, 1400 + 500 * drops.Next(), 2200, 0.002, 0.015, 0.25);
         }
       }},
      {"Cheers", "a happy crowd", 1.6,
       [](Samples& s) {
         // Each voice has its own seed, start, centre and wobble speed, so the six do not merge
         // into one. The last runs to 1.65 s and is cut at the file's 1.6 s.
         for (int voice = 0; voice < 6; ++voice)
           NoiseBand(s, 0.05 * voice, 1.4, 41 + voice, Biquad::BandPass, 6.0,
                     [voice](double t) { return 600 + 150 * voice + 120 * std::sin(2 * kPi * (3 + voice) * t); },
                     [](double t) { return 0.5 * std::sin(kPi * std::min(t / 1.4, 1.0)); });
         Noise claps(53);
         for (int k = 0; k < 14; ++k) {
           // The extra 0.05 s outweighs the largest backward shift of 0.04 s, so the first clap
           // cannot start before zero.
           double at = 0.1 * k + 0.04 * claps.Next() + 0.05;
           NoiseBand(s, at, 0.05, 60 + k, Biquad::HighPass, 0.8, [](double) { return 1500; },
                     [](double t) { return 0.7 * Envelope(t, 0.001, 0.01); });
         }
       }},
      {"Lullaby", "a short music-box tune", 6.5,
       [](Samples& s) {
         // Our own tune in three-four, on a soft music box: (semitones from A4, beats).
         const int notes[][2] = {{3, 1}, {7, 1}, {10, 1}, {8, 2}, {7, 1}, {5, 1}, {3, 1}, {5, 1}, {7, 3},
                                 {8, 1}, {7, 1}, {5, 1}, {3, 2}, {2, 1}, {3, 3}};
         double beat = 0.36, at = 0;
         for (const auto& n : notes) {
           Bell(s, at, Note(n[0]), 0.45, 0.6);
           // A quiet tone an octave lower outlasts its note by 0.3 s to blend into the next: a
           // two-beat note takes 0.72 s and this tone 1.02 s.
           Tone(s, at, beat * n[1] + 0.3, Note(n[0] - 12), Note(n[0] - 12), 0.02, 0.5, 0.12);
           at += beat * n[1];
         }
       }},
      {"Coin", "a coin chime", 0.35,
       [](Samples& s) {
         Tone(s, 0, 0.08, Note(14), Note(14), 0.002, 0.05, 0.6, 1.0);
         // Starts 0.01 s before the first note ends, five semitones higher, so the two join
         // without a gap.
         Tone(s, 0.07, 0.28, Note(19), Note(19), 0.002, 0.09, 0.7, 1.0);
       }},
      {"Click", "a soft tap", 0.05,
       [](Samples& s) {
         Tone(s, 0, 0.05, 1900, 1500, 0.0005, 0.008, 1.0);
         NoiseBand(s, 0, 0.004, 71, Biquad::HighPass, 0.7, [](double) { return 4000; }, [](double) { return 0.3; });
       }},
      {"Success", "a rising jingle", 1.2,
       [](Samples& s) {
         const int steps[] = {3, 7, 10, 15};
         // Later notes also ring longer, with the decay growing from 0.3 to 0.6 s, so the jingle
         // ends on its fullest note.
         for (int k = 0; k < 4; ++k) Bell(s, 0.11 * k, Note(steps[k]), 0.3 + 0.1 * k, 0.8);
       }},
      {"Fail", "a falling wah-wah", 1.0,
       [](Samples& s) {
         Tone(s, 0.0, 0.3, Note(-2), Note(-3), 0.02, 0.25, 0.8, 1.2);
         Tone(s, 0.32, 0.65, Note(-5), Note(-7), 0.02, 0.35, 0.8, 1.2);
       }},
      {"Slap", "a light slap", 0.18,
       [](Samples& s) {
         NoiseBand(s, 0, 0.18, 83, Biquad::BandPass, 0.8, [](double) { return 1800; },
                   [](double t) { return Envelope(t, 0.001, 0.025); });
         Tone(s, 0, 0.1, 180, 90, 0.001, 0.03, 0.5);
       }},
      {"Squeak", "a rubber toy", 0.3,
       [](Samples& s) { Tone(s, 0, 0.3, 1300, 1700, 0.02, 0.15, 1.0, 0.6); }},
      {"Rub", "a gentle rub (loops)", 0.6,
       [](Samples& s) {
         // The gain makes two whole swings in 0.6 s, so its level at the end matches the start
         // when the sound loops.
         NoiseBand(s, 0, 0.6, 97, Biquad::BandPass, 1.5, [](double) { return 900; },
                   [](double t) { return 0.6 + 0.4 * std::sin(2 * kPi * t / 0.3); });
       }},
      {"Engine", "a toy car's putter (loops)", 0.6,
       [](Samples& s) {
         // 25 pulses a second make the putter; 15 whole pulses fit in 0.6 s, so the gain meets
         // itself at the loop point.
         NoiseBand(s, 0, 0.6, 103, Biquad::LowPass, 0.9, [](double) { return 420; },
                   [](double t) { return 0.55 + 0.45 * std::sin(2 * kPi * t / 0.04); });
       }},
      {"Giggle", "a baby's giggle", 0.7,
       [](Samples& s) {
         // Bursts of 0.1 s start every 0.12 s, which leaves short gaps, and each is 40 Hz higher
         // than the one before.
         for (int k = 0; k < 5; ++k) Tone(s, 0.12 * k, 0.1, 620 + 40 * k, 520 + 40 * k, 0.01, 0.04, 0.8, 0.8);
       }},
      {"Sad", "a sad little whimper", 0.9,
       [](Samples& s) { Tone(s, 0, 0.9, 520, 330, 0.06, 0.4, 0.8, 0.7); }},
      {"Burp", "a baby's little burp", 0.45,
       [](Samples& s) {
         Tone(s, 0, 0.4, 190, 120, 0.02, 0.2, 0.9, 1.4);
         NoiseBand(s, 0, 0.35, 109, Biquad::BandPass, 1.2, [](double t) { return 500 - 300 * t; },
                   [](double t) { return Envelope(t, 0.02, 0.12); });
       }},
      {"Blow", "a puff of breath", 0.45,
       [](Samples& s) {
         NoiseBand(s, 0, 0.45, 101, Biquad::LowPass, 0.7, [](double t) { return 1200 - 800 * t; },
                   [](double t) { return Envelope(t, 0.04, 0.15); });
       }},
  };
  return recipes;
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder = std::string(CRADLE_SOURCE_DIR) + "/assets/Sounds";
  bool list = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--list") {
      list = true;
    } else if (a == "--help" || a == "-h") {
      std::printf("usage: cradle-sounds [--list] [FOLDER]\n  writes the game's sounds as WAV files into FOLDER "
                  "(default %s)\n", folder.c_str());
      return 0;
    } else {
      folder = a;
    }
  }
  // Handled before any folder is made, so listing leaves the disk untouched.
  if (list) {
    for (const Recipe& r : Recipes()) std::printf("%-10s %.2f s  %s\n", r.name, r.seconds, r.what);
    return 0;
  }
  std::error_code ec;
  // A folder that already exists is not an error, so running the program again overwrites the
  // files in place.
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    std::fprintf(stderr, "cradle-sounds: cannot create %s: %s\n", folder.c_str(), ec.message().c_str());
    return 1;
  }
  size_t total = 0;
  for (const Recipe& r : Recipes()) {
    // Must start as silence, because the building blocks add to what is there.
    Samples s(static_cast<size_t>(Frames(r.seconds)), 0.0f);
    r.make(s);
    // Has to follow the whole recipe, since the peak is known only once all layers are mixed.
    Finish(s);
    std::string path = folder + "/" + r.name + ".wav";
    if (!WriteWav(path, s)) {
      std::fprintf(stderr, "cradle-sounds: cannot write %s\n", path.c_str());
      // Stops at the first failure; the files written before it remain.
      return 1;
    }
    // Two bytes for each sample plus the 44-byte header that WriteWav puts in front.
    total += s.size() * 2 + 44;
  }
  std::printf("cradle-sounds: wrote %zu sounds (%zu KiB) to %s\n", Recipes().size(), total / 1024, folder.c_str());
  return 0;
}
