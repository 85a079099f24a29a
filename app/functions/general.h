#pragma once
// Global utility functions: 0/1 flags, texts, seats of a heads-up table,
// emphasis markup, files, the console dump and the device report. They keep
// no state of their own.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/value.h"

namespace vantor {

// ---- Flags
// True for "1", 1 and true; false for everything else.
bool binToBool(const platform::Value& v);
// 1 for true and the number 1, else 0.
int boolToBin(const platform::Value& v);

// ---- Texts
// An absent text trims to "".
std::string trim(std::optional<std::string_view> text);
bool starts(std::string_view text, std::string_view prefix);
std::string firstToUpper(std::string_view text);
// Each item followed by one blank.
std::string tableToString(const std::vector<std::string>& items);
// Cut after the last blank, which stays; unchanged without a blank.
std::string rTrimFromSpace(std::string_view text);

struct emRun {
  int start = 0;             // first emphasised character, counting from 1
  std::optional<int> endOf;  // last one; none when the tag is never closed
  bool operator==(const emRun&) const = default;
};
struct EmText {
  std::string text;  // without the removed tags
  std::vector<emRun> runs;
};
// Strips "<em>" and "</em>" and reports the emphasised runs.
EmText findEm(std::string_view text);

bool isValidEmail(std::string_view text);

// ---- Numbers
// Halves go up: round(2.5) is 3, round(-2.5) is -2.
double round(double x, int decimals = 0);
bool isEven(long long n);

// ---- Seats of a heads-up table. A players list is two records {name}.
// The other seat: 2 for 1, else 1.
int _swap(int seat);
// The other player's name: the second entry's when `name` is the first
// entry's, else the first entry's.
std::string _p2Name(const platform::Value& players, std::string_view name);
// As above for the local user.
std::string _p2Name(const platform::Value& players);
// 1 when the first entry is the local user, else 2.
int _positionInPlayers(const platform::Value& players);
// The seat of `name` in that hand: seat 2 deals, and seats alternate by hand.
int _getPosition(const platform::Value& players, std::string_view name, long long hand);
std::string formatPerson(int mySeat, int actorSeat, std::string_view firstPerson, std::string_view thirdPerson);

// ---- Maps and lists
// A new map with the same keys and values. What the entries point to (such
// as the shared `params` of scene options) stays shared.
template <class Map>
Map _copyTable(const Map& map) {
  return Map(map);
}
// True when any value of the list or map equals `value`.
bool contains(const platform::Value& listOrMap, const platform::Value& value);
// Each present item of a list as a key mapped to true; anything else gives {}.
platform::Value _toSet(const platform::Value& list);
// The point in the area, edges included. Horizontally x..x+width for "left",
// else x-width..x; vertically y-height..y for "bottom", else y..y+height.
bool _insideArea(double px, double py, double x, double y, double width, double height,
                 std::string_view horizontalRef, std::string_view verticalRef);

// ---- Files
bool _fileExists(std::string_view name, platform::Folder folder = platform::Folder::Documents);
// Byte for byte; false after a console line on any failure.
bool _copyFile(std::string_view sourceName, platform::Folder sourceFolder, std::string_view destName,
               platform::Folder destFolder);

// ---- Device report (its content size is the style table's `W`, `H`)
platform::Value getDeviceInfo();
// Sends {"_name": "deviceInfo", "deviceInfo": ...}; no reply is expected.
void sendDeviceInfo();

// ---- Console
// The dump of a value as lines "name = value," with maps opened "{" and
// closed "},"; nested entries indented by "|  ".
std::string print_r(const platform::Value& value, std::string_view name = "Value", std::string_view indent = "",
                    bool oneLine = false);
// "[kind] " and the dump, on the console (silent when printing is off).
// Secrets are masked first.
void pr(const platform::Value& value, std::string_view label = "Value");
// One console line with the app passphrase masked.
void trace(std::string_view line);

// The value with secrets masked: password digests (`pw`, `...Pw`, any key
// holding "password"), `...Secret` proofs and every occurrence of the app
// passphrase become "***".
platform::Value redactSecrets(const platform::Value& value);
std::string redactText(std::string_view text);

}  // namespace vantor
