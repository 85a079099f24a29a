#include "modules/Sound.h"

namespace vantor {


// The clips are generated as WAV files (our own sounds; no encoder for other
// formats is part of the build), under the base names the app has always used.
std::map<std::string, Sound::Group> Sound::defaultTable() {
  auto e = [](std::string file, std::optional<double> volume, std::optional<double> speed = std::nullopt,
              std::optional<int> channel = std::nullopt, bool noOverPlay = false) {
    Entry x;
    x.fileName = std::move(file);
    x.volume = volume;
    x.speed = speed;
    x.channel = channel;
    x.disallowOverPlay = noOverPlay;
    return x;
  };
  std::map<std::string, Group> t;
  t["menu"] = {
      {"slide", e("whoosh.wav", 0.2)},
      {"newGameSlide", e("whoosh.wav", 0.2, 2)},
      {"newGameSlidePitched", e("whoosh.wav", 0.2, 3)},
      {"buttonPress", e("button_press_fast.wav", 0.4)},
      {"buttonRelease", e("button_release_fast.wav", 0.4)},
      {"click", e("button_release_fast.wav", 0.4, 1)},
      {"click2", e("button_release_fast.wav", 0.4, 2)},
      {"notification", e("notification.wav", 1, std::nullopt, 31, true)},
      {"cash", e("cash.wav", 1)},
  };
  t["poker"] = {
      {"bet", e("button-50.wav", 1)},
      {"stackChange", e("chips.wav", 0.2)},
      {"check", e("knock.wav", 1, std::nullopt, 29, true)},
      {"actionSlide", e("button-46.wav", 0.1, std::nullopt, 32)},
      {"replay", e("reverse.wav", 0.3, 1.2)},
  };
  t["sharing"] = {
      {"camera", e("camera.wav", 1)},
  };
  return t;
}

Sound::Sound() : table_(defaultTable()) {}

void Sound::setBackend(SoundBackend* backend) {
  backend_ = backend;
  if (!backend_) return;
  // A sound on a fixed channel (the knock's no-overplay check, the
  // notification) must find that channel free of other sounds.
  for (auto& [g, group] : table_)
    for (auto& [n, entry] : group)
      if (entry.channel) backend_->reserveChannel(*entry.channel);
}

void Sound::release() {
  if (backend_) {
    for (auto& [g, group] : table_)
      for (auto& [n, entry] : group)
        if (entry.loaded) backend_->unload(entry.loaded);
  }
  for (auto& [g, group] : table_)
    for (auto& [n, entry] : group) entry.loaded = 0;
}

void Sound::play(const std::string& group, const std::string& name, std::optional<int> tableNo,
                 std::optional<double> speed) {
  auto g = table_.find(group);
  if (g == table_.end()) {
    log("Error, sound group does not exist " + group + " " + name);
    return;
  }
  auto s = g->second.find(name);
  if (s == g->second.end()) {
    log("Error, sound does not exist " + group + " " + name);
    return;
  }
  if (tableNo && *tableNo != currentTable_) return;
  if (!isEnabled_) return;
  const Entry& entry = s->second;
  if (!backend_ || !entry.loaded) return;
  if (entry.disallowOverPlay && entry.channel && backend_->isChannelActive(*entry.channel)) return;
  double pitch = speed ? *speed : entry.speed.value_or(1);
  backend_->play(entry.loaded, entry.channel.value_or(0), entry.volume.value_or(1), pitch, group, name);
}

void Sound::loadSounds(const std::string& group) {
  if (!isEnabled_ || !backend_) return;
  auto g = table_.find(group);
  if (g == table_.end()) return;
  for (auto& [name, entry] : g->second)
    if (!entry.loaded) entry.loaded = backend_->load("sounds/" + entry.fileName);
}

void Sound::unloadSounds(const std::string& group) {
  auto g = table_.find(group);
  if (g == table_.end()) return;
  for (auto& [name, entry] : g->second) {
    if (entry.loaded && backend_) backend_->unload(entry.loaded);
    entry.loaded = 0;
  }
}

bool Sound::isLoaded(const std::string& group) const {
  auto g = table_.find(group);
  if (g == table_.end() || g->second.empty()) return false;
  for (auto& [name, entry] : g->second)
    if (!entry.loaded) return false;
  return true;
}

void Sound::enable() {
  if (setSetting) setSetting("sound", "1");
  isEnabled_ = true;
  loadSounds("menu");
}

void Sound::disable() {
  if (setSetting) setSetting("sound", "0");
  isEnabled_ = false;
  for (auto& [g, group] : table_) unloadSounds(g);
}

}  // namespace vantor
