#include "platform/system.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/random.h"
#include "platform/screen.h"

namespace platform {

namespace {
constexpr const char* kDeviceIdFile = "device-id.txt";
}  // namespace

DisplayFacts displayFactsFor(int pixelWidth, int pixelHeight) {
  // One rule for the whole layer: the drawing's own screen metrics.
  const ScreenMetrics m = computeScreenMetrics(pixelWidth, pixelHeight);
  DisplayFacts d;
  d.pixelWidth = m.pixelWidth;
  d.pixelHeight = m.pixelHeight;
  d.contentWidth = static_cast<int>(m.contentWidth);
  d.contentHeight = static_cast<int>(m.contentHeight);
  d.scale = m.scale;
  d.imageSuffix = m.imageSuffix;
  return d;
}

SystemInfo::SystemInfo() { reset(); }

void SystemInfo::reset() {
  platformName = "desktop";
  platformVersion = "1.0";
  model = "Simulator";
  environment = "simulator";
  language = "en";
  country = "US";
  appVersion = "1.0";
  targetStore = "none";
  maxTextureSize = 4096;
  networkReachable = true;
  deviceId_.clear();
  setPixelSize(640, 960);
}

std::string SystemInfo::localeIdentifier() const {
  return country.empty() ? language : language + "_" + country;
}

const std::string& SystemInfo::deviceId() {
  if (!deviceId_.empty()) return deviceId_;
  if (auto kept = files().read(kDeviceIdFile, Folder::Documents)) {
    std::string id = *kept;
    id.erase(std::remove_if(id.begin(), id.end(), [](char c) { return c == '\n' || c == '\r' || c == ' '; }),
             id.end());
    if (!id.empty()) return deviceId_ = id;
  }
  deviceId_ = entropyHex(16);
  files().writeAtomic(kDeviceIdFile, Folder::Documents, deviceId_);
  return deviceId_;
}

void SystemInfo::setPixelSize(int width, int height) { display_ = displayFactsFor(width, height); }

void SystemInfo::applySettings(const Value& s) {
  if (!s.is_object()) return;
  auto text = [&](const char* key, std::string& into) {
    if (s.contains(key) && s[key].is_string()) into = s[key].get<std::string>();
  };
  text("platform", platformName);
  text("platformVersion", platformVersion);
  text("model", model);
  text("environment", environment);
  text("language", language);
  text("country", country);
  text("appVersion", appVersion);
  text("targetStore", targetStore);
  if (s.contains("maxTextureSize") && s["maxTextureSize"].is_number())
    maxTextureSize = s["maxTextureSize"].get<int>();
  if (s.contains("networkReachable") && s["networkReachable"].is_boolean())
    networkReachable = s["networkReachable"].get<bool>();
  if (s.contains("deviceId") && s["deviceId"].is_string()) deviceId_ = s["deviceId"].get<std::string>();
  if (s.contains("pixelWidth") || s.contains("pixelHeight"))
    setPixelSize(static_cast<int>(getInt(s, "pixelWidth", display_.pixelWidth)),
                 static_cast<int>(getInt(s, "pixelHeight", display_.pixelHeight)));
}

SystemInfo& systemInfo() {
  static SystemInfo info;
  return info;
}

}  // namespace platform
