#pragma once
// Short sound effects by group and name. Groups load on demand; table-screen
// sounds carry their table number and are heard only while that table is in
// view; one switch (the setting `sound`) turns all sound on or off.
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace vantor {

// What the sounds need of the platform's audio channels.
class SoundBackend {
 public:
  virtual ~SoundBackend() = default;
  // 0 when the file is missing or cannot be read.
  virtual int load(const std::string& file) = 0;
  virtual void unload(int id) = 0;
  // channel 0: any free channel. Gives the channel used, 0 when nothing plays.
  virtual int play(int id, int channel, double volume, double pitch, const std::string& group,
                   const std::string& name) = 0;
  virtual bool isChannelActive(int channel) const = 0;
  // Keeps a channel for the sounds that name it: "any free channel" never takes it.
  virtual void reserveChannel(int channel) {}
};

class Sound {
 public:
  struct Entry {
    std::string fileName;  // in the folder "sounds/"
    std::optional<double> volume;
    std::optional<double> speed;
    std::optional<int> channel;
    bool disallowOverPlay = false;
    int loaded = 0;  // the loaded sound, 0 while the group is not loaded
  };
  using Group = std::map<std::string, Entry>;

  Sound();
  // Every sound the app plays, by group and name.
  static std::map<std::string, Group> defaultTable();

  // Binds the audio channels and reserves the fixed channels of the table.
  void setBackend(SoundBackend* backend);
  // Stores the setting `sound` ("1"/"0").
  std::function<void(const std::string& name, const std::string& value)> setSetting;
  std::function<void(const std::string&)> console;

  void play(const std::string& group, const std::string& name, std::optional<int> tableNo = std::nullopt,
            std::optional<double> speed = std::nullopt);
  void loadSounds(const std::string& group);
  void unloadSounds(const std::string& group);
  void currentTable(int tableNo) { currentTable_ = tableNo; }
  int currentTableNo() const { return currentTable_; }
  void enable();
  void disable();
  bool isEnabled() const { return isEnabled_; }
  bool isLoaded(const std::string& group) const;
  const std::map<std::string, Group>& table() const { return table_; }

  // Unloads what it loaded from the platform's audio, which outlives it.
  void release();

 private:
  void log(const std::string& line) const {
    if (console) console(line);
  }
  SoundBackend* backend_ = nullptr;
  std::map<std::string, Group> table_;
  bool isEnabled_ = true;
  int currentTable_ = 0;
};

// The app-wide sound module. (`Sound_` rather than a leading underscore and a
// capital, which C++ reserves.)
// In the current app context (modules/AppContext.h).
extern Sound& Sound_;

}  // namespace vantor
