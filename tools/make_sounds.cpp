// Writes the app's short sound clips as 16-bit mono WAV files into the given
// folder: tones, clicks and noise shaped by envelopes, the same bytes on
// every build.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// The fixed seed and a fresh instance per render() call make a clip's noise independent of which
// clips were rendered before it.
struct Noise {
  uint32_t s = 12345;
  double next() {
    // Relies on unsigned 32-bit wraparound.
    s = s * 1664525u + 1013904223u;
    // Takes the middle 16 bits, since the low bits of such a generator repeat quickly. 0 maps to
    // -1.0, 32768 to 0.0 and 65535 to just under 1.0.
    return ((s >> 8) & 0xffff) / 32768.0 - 1.0;
  }
};

// t: seconds, n: noise source; gives a sample in -1..1.
using Voice = std::function<double(double t, Noise& n)>;

// The sample count is truncated: 0.15 s gives 3307.5, so 3307 samples. The voice must be called
// once per sample in time order, because each noise draw advances n.
std::vector<int16_t> render(double seconds, const Voice& v) {
  std::vector<int16_t> out(static_cast<size_t>(seconds * kRate));
  Noise n;
  for (size_t i = 0; i < out.size(); ++i) {
    double t = static_cast<double>(i) / kRate;
    // Some voices overshoot, such as the knock with peaks near 1.3; unclamped, the scaled value
    // could fall outside int16_t.
    double x = std::max(-1.0, std::min(1.0, v(t, n)));
    // A few ms of fade at both ends keeps the clips free of clicks.
    double edge = std::min(1.0, std::min(t, seconds - t) / 0.003);
    out[i] = static_cast<int16_t>(x * edge * 30000);
  }
  return out;
}

bool writeWav(const std::string& path, const std::vector<int16_t>& pcm) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
  auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
  const uint32_t bytes = static_cast<uint32_t>(pcm.size() * 2);
  std::fwrite("RIFF", 1, 4, f);
  // Counts everything after this field: 4 for WAVE, 24 for the fmt chunk, 8 for the data header. A
  // 0.04 s clip has 882 samples, so 1764 + 36 = 1800.
  u32(36 + bytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(kRate);
  u32(kRate * 2);
  u16(2);
  u16(16);
  std::fwrite("data", 1, 4, f);
  u32(bytes);
  std::fwrite(pcm.data(), 2, pcm.size(), f);
  // fclose flushes buffered samples, so a failure there is also reported.
  return std::fclose(f) == 0;
}

double decay(double t, double rate) { return std::exp(-t * rate); }
double sine(double t, double hz) { return std::sin(2 * kPi * hz * t); }

// Some voices repeat their clip's length in the envelope, so change both together.
struct Clip {
  const char* file;
  double seconds;
  Voice voice;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  // fmod restarts the decay, giving button-50 three pulses. In reverse the pitch glides faster
  // than its formula suggests, because hz is multiplied by t: it ends near 1380 Hz, not 660.
  const std::vector<Clip> clips = {
      {"whoosh.wav", 0.30,
       [](double t, Noise& n) { return 0.5 * n.next() * std::sin(kPi * t / 0.30) * (0.4 + 0.6 * sine(t, 3)); }},
      {"button_press_fast.wav", 0.04, [](double t, Noise&) { return sine(t, 2200) * decay(t, 120); }},
      {"button_release_fast.wav", 0.04, [](double t, Noise&) { return sine(t, 1600) * decay(t, 120); }},
      {"notification.wav", 0.45,
       [](double t, Noise&) { return 0.5 * (sine(t, 880) + (t > 0.15 ? sine(t, 1320) : 0)) * decay(t, 6); }},
      {"cash.wav", 0.50,
       [](double t, Noise& n) {
         return 0.5 * (sine(t, 2637) + sine(t, 3520)) * decay(t, 7) + (t < 0.05 ? 0.4 * n.next() : 0);
       }},
      {"button-50.wav", 0.15,
       [](double t, Noise& n) { return (sine(t, 3000) * 0.6 + n.next() * 0.4) * decay(std::fmod(t, 0.05), 90); }},
      {"chips.wav", 0.25,
       [](double t, Noise& n) { return (sine(t, 4200) * 0.5 + n.next() * 0.5) * decay(std::fmod(t, 0.06), 70); }},
      {"knock.wav", 0.15, [](double t, Noise& n) { return (sine(t, 110) + 0.3 * n.next()) * decay(t, 35); }},
      {"button-46.wav", 0.15, [](double t, Noise& n) { return 0.6 * n.next() * std::sin(kPi * t / 0.15); }},
      {"reverse.wav", 0.40,
       [](double t, Noise&) { return 0.6 * sine(t, 300 + 900 * t / 0.40 * t) * std::sin(kPi * t / 0.40); }},
      {"camera.wav", 0.20,
       [](double t, Noise& n) { return n.next() * (decay(t, 60) + (t > 0.09 ? decay(t - 0.09, 60) : 0)); }},
  };
  // Stops at the first failure, leaving earlier clips on disk.
  for (const auto& c : clips) {
    if (!writeWav(dir + "/" + c.file, render(c.seconds, c.voice))) {
      std::fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), c.file);
      return 1;
    }
  }
  return 0;
}
