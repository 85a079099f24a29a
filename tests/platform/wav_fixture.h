#pragma once
// A 16-bit mono WAV file of the given length at 8000 frames per second.
#include <cstdint>
#include <filesystem>
#include <fstream>

inline void writeTestWav(const std::filesystem::path& path, int milliseconds) {
  const std::uint32_t rate = 8000, frames = rate * milliseconds / 1000, dataBytes = frames * 2;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
  u32(36 + dataBytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(dataBytes);
  for (std::uint32_t i = 0; i < frames; ++i) u16(static_cast<std::uint16_t>((i % 40) * 800));
}
