#include "functions/general.h"

#include "modules/AppContext.h"

#include <cctype>
#include <cstdio>
#include <cmath>
#include <fstream>
#include <iterator>
#include <regex>

#include "build_settings.h"
#include "modules/Com.h"
#include "modules/user/User.h"
#include "platform/console.h"
#include "platform/system.h"
#include "platform/text.h"

namespace vantor {


using platform::Value;

// ---- Flags

bool binToBool(const Value& v) {
  if (v.is_string()) return v.get<std::string>() == "1";
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() == 1;
  return false;
}

int boolToBin(const Value& v) {
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_number()) return v.get<double>() == 1 ? 1 : 0;
  return 0;
}

// ---- Texts

namespace {
bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
}  // namespace

std::string trim(std::optional<std::string_view> absentOrText) {
  if (!absentOrText) return {};
  const std::string_view text = *absentOrText;
  std::size_t b = 0, e = text.size();
  while (b < e && isBlank(text[b])) ++b;
  while (e > b && isBlank(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

bool starts(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::string firstToUpper(std::string_view text) {
  std::string out(text);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

std::string tableToString(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) {
    out += item;
    out += ' ';
  }
  return out;
}

std::string rTrimFromSpace(std::string_view text) {
  const std::size_t at = text.rfind(' ');
  if (at == std::string_view::npos) return std::string(text);
  return std::string(text.substr(0, at + 1));
}

EmText findEm(std::string_view input) {
  static constexpr std::string_view open = "<em>", close = "</em>";
  EmText out{std::string(input), {}};
  std::string& t = out.text;
  std::size_t from = 0;
  for (;;) {
    const std::size_t o = t.find(open, from);
    if (o == std::string::npos) break;
    // Only a closing tag after the opening one closes it; a stray one before
    // stays in the text.
    const std::size_t c = t.find(close, o + open.size());
    emRun run;
    run.start = static_cast<int>(o) + 1;
    if (c == std::string::npos) {
      t.erase(o, open.size());
      out.runs.push_back(run);
      break;
    }
    const std::size_t closeAfter = c - open.size();  // where it stands once "<em>" is gone
    run.endOf = static_cast<int>(closeAfter);
    t.erase(c, close.size());
    t.erase(o, open.size());
    out.runs.push_back(run);
    from = closeAfter;
  }
  return out;
}

bool isValidEmail(std::string_view text) {
  static const std::regex pattern("[A-Za-z0-9.%+\\-]+@[A-Za-z0-9.%+\\-]+\\.[A-Za-z0-9]{2}");
  return std::regex_search(text.begin(), text.end(), pattern);
}

// ---- Numbers

double round(double x, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::floor(x * scale + 0.5) / scale;
}

bool isEven(long long n) { return n % 2 == 0; }

// ---- Seats

namespace {
std::string entryName(const Value& players, std::size_t i) {
  if (!players.is_array() || players.size() <= i) return {};
  return platform::getString(players[i], "name");
}
}  // namespace

int _swap(int seat) { return seat == 1 ? 2 : 1; }

std::string _p2Name(const Value& players, std::string_view name) {
  if (entryName(players, 0) == name) return entryName(players, 1);
  return entryName(players, 0);
}

std::string _p2Name(const Value& players) { return _p2Name(players, _user.name); }

int _positionInPlayers(const Value& players) { return entryName(players, 0) == _user.name ? 1 : 2; }

int _getPosition(const Value& players, std::string_view name, long long hand) {
  const bool odd = !isEven(hand);
  if (entryName(players, 0) == name) return odd ? 1 : 2;
  return odd ? 2 : 1;
}

std::string formatPerson(int mySeat, int actorSeat, std::string_view firstPerson, std::string_view thirdPerson) {
  return std::string(mySeat == actorSeat ? firstPerson : thirdPerson);
}

// ---- Maps and lists

bool contains(const Value& listOrMap, const Value& value) {
  if (!listOrMap.is_array() && !listOrMap.is_object()) return false;
  for (const Value& item : listOrMap)
    if (item == value) return true;
  return false;
}

Value _toSet(const Value& list) {
  Value set = Value::object();
  if (!list.is_array()) return set;
  for (const Value& item : list)
    if (platform::isPresent(item)) set[platform::scalarText(item)] = true;
  return set;
}

bool _insideArea(double px, double py, double x, double y, double width, double height,
                 std::string_view horizontalRef, std::string_view verticalRef) {
  const double left = horizontalRef == "left" ? x : x - width;
  const double top = verticalRef == "bottom" ? y - height : y;
  return px >= left && px <= left + width && py >= top && py <= top + height;
}

// ---- Files

bool _fileExists(std::string_view name, platform::Folder folder) {
  const auto path = platform::files().pathFor(name, folder);
  if (!path) return false;
  std::ifstream in(*path, std::ios::binary);
  return in.is_open();
}

bool _copyFile(std::string_view sourceName, platform::Folder sourceFolder, std::string_view destName,
               platform::Folder destFolder) {
  auto folderName = [](platform::Folder f) {
    switch (f) {
      case platform::Folder::Resource: return "resource";
      case platform::Folder::Documents: return "documents";
      case platform::Folder::Temporary: return "temporary";
    }
    return "?";
  };
  platform::print("copyFile", sourceName, folderName(sourceFolder), destName, folderName(destFolder));
  const auto from = platform::files().pathFor(sourceName, sourceFolder);
  const auto to = platform::files().pathFor(destName, destFolder);
  if (!from) return false;
  std::ifstream in(*from, std::ios::binary);
  if (!in.is_open()) return false;
  if (!to) {
    platform::console().print("writeFileName open error!");
    return false;
  }
  std::ofstream out(*to, std::ios::binary | std::ios::trunc);
  if (!out.is_open()) {
    platform::console().print("writeFileName open error!");
    return false;
  }
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    platform::console().print("read error!");
    out.close();
    std::remove(to->c_str());
    return false;
  }
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  out.flush();
  if (!out) {
    platform::console().print("write error!");
    out.close();
    std::remove(to->c_str());  // no half-written copy left behind
    return false;
  }
  return true;
}

// ---- Device report

Value getDeviceInfo() {
  platform::SystemInfo& sys = platform::systemInfo();
  Value info = Value::object();
  auto put = [&info](const char* field, const std::string& v) {
    if (!v.empty()) info[field] = v;
  };
  // The platform gives no package name or physical display size, so the
  // Android-only fields stay absent.
  put("appVersionString", sys.appVersion);
  put("model", sys.model);
  put("platformName", sys.platformName);
  put("platformVersion", sys.platformVersion);
  if (sys.maxTextureSize > 0) info["maxTextureSize"] = sys.maxTextureSize;
  put("targetAppStore", sys.targetStore);
  put("localeCountry", sys.country);
  put("localeLanguage", sys.language);
  if (!sys.language.empty() || !sys.country.empty()) put("localeIdentifier", sys.localeIdentifier());
  // The content size of the style table.
  const int width = static_cast<int>(css.W), height = static_cast<int>(css.H);
  if (width > 0) info["fullWidthPx"] = width;
  if (height > 0) info["fullHeightPx"] = height;
  return info;
}

void sendDeviceInfo() {
  Value message{{"_name", "deviceInfo"}, {"deviceInfo", getDeviceInfo()}};
  appContext().link->send(message, std::nullopt);
}

// ---- Console

namespace {

std::string scalarDump(const Value& v) {
  if (v.is_number()) return platform::numberText(v.get<double>());
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  return "\"" + platform::scalarText(v) + "\"";
}

void dump(const Value& v, const std::string& name, const std::string& indent, std::vector<std::string>& lines) {
  if (!v.is_object() && !v.is_array()) {
    lines.push_back(indent + name + " = " + scalarDump(v) + ",");
    return;
  }
  if (v.empty()) {
    lines.push_back(indent + name + " = {}");
    return;
  }
  lines.push_back(indent + name + " = {");
  const std::string inner = indent + "|  ";
  if (v.is_array()) {
    for (std::size_t i = 0; i < v.size(); ++i) dump(v[i], "[" + std::to_string(i + 1) + "]", inner, lines);
  } else {
    for (auto it = v.begin(); it != v.end(); ++it) dump(it.value(), it.key(), inner, lines);
  }
  lines.push_back(indent + "},");
}

const char* kindOf(const Value& v) {
  if (v.is_object() || v.is_array()) return "table";
  if (v.is_string()) return "string";
  if (v.is_number()) return "number";
  if (v.is_boolean()) return "boolean";
  return "nil";
}

bool isSecretKey(std::string_view key) {
  const std::string lower = platform::lowerAscii(key);
  auto endsWith = [&lower](std::string_view s) {
    return lower.size() >= s.size() && lower.compare(lower.size() - s.size(), s.size(), s) == 0;
  };
  return endsWith("pw") || endsWith("secret") || lower.find("password") != std::string::npos;
}

}  // namespace

std::string print_r(const Value& value, std::string_view name, std::string_view indent, bool oneLine) {
  std::vector<std::string> lines;
  dump(value, std::string(name), std::string(indent), lines);
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0 && !oneLine) out += '\n';
    out += lines[i];
  }
  return out;
}

std::string redactText(std::string_view text) {
  std::string out(text);
  const std::string_view secret = build::appPassphrase;
  if (secret.empty()) return out;
  for (std::size_t at = out.find(secret); at != std::string::npos; at = out.find(secret, at + 3))
    out.replace(at, secret.size(), "***");
  return out;
}

Value redactSecrets(const Value& value) {
  if (value.is_string()) return redactText(value.get<std::string>());
  if (value.is_array()) {
    Value out = Value::array();
    for (const Value& item : value) out.push_back(redactSecrets(item));
    return out;
  }
  if (value.is_object()) {
    Value out = Value::object();
    for (auto it = value.begin(); it != value.end(); ++it)
      out[it.key()] = isSecretKey(it.key()) && platform::isPresent(it.value()) ? Value("***") : redactSecrets(it.value());
    return out;
  }
  return value;
}

void pr(const Value& value, std::string_view label) {
  if (platform::console().isSilenced()) return;
  const Value shown = redactSecrets(value);
  platform::console().print(std::string("[") + kindOf(shown) + "] " + print_r(shown, label));
}

void trace(std::string_view line) {
  if (platform::console().isSilenced()) return;
  platform::console().print(redactText(line));
}

}  // namespace vantor
