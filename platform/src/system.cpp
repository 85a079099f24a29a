#include "platform/system.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/random.h"

namespace platform {

namespace {
constexpr const char* kDeviceIdFile = "device-id.txt";

// Ceiling of a / b for positive whole numbers.
long long ceilDiv(long long a, long long b) { return (a + b - 1) / b; }
}  // namespace

DisplayFacts displayFactsFor(int pixelWidth, int pixelHeight) {
  DisplayFacts d;
  d.pixelWidth = pixelWidth;
  d.pixelHeight = pixelHeight;
  if (pixelWidth <= 0 || pixelHeight <= 0) {
    d.contentWidth = 320;
    d.contentHeight = 480;
    return d;
  }
  // The ratio height / width is compared with 1.5 and divided in whole
  // numbers, so screens of exactly 2:3 or 3:4 give exact sizes.
  const long long w = pixelWidth, h = pixelHeight;
  d.contentWidth = (2 * h > 3 * w) ? 320 : static_cast<int>(ceilDiv(480 * w, h));
  d.contentHeight = (2 * h < 3 * w) ? 480 : static_cast<int>(ceilDiv(320 * h, w));
  // The scale is taken from the side that fills the screen exactly; the
  // other side's rounding up leaves less than one unit of border, and must
  // not push a 1.5 screen (480 by 800) under the "@2x" threshold.
  d.scale = (2 * h >= 3 * w) ? double(pixelWidth) / 320.0 : double(pixelHeight) / 480.0;
  if (d.scale >= 2.3)
    d.imageSuffix = "@4x";
  else if (d.scale >= 1.5)
    d.imageSuffix = "@2x";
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
