#pragma once
// System information: what the device is, where it runs, its locale and its
// display. Every fact is settable, so tests and the simulator's settings can
// stand in for any device.
#include <string>

#include "platform/value.h"

namespace platform {

// The content area and image variant for a screen of the given pixel size,
// as the drawing computes them (computeScreenMetrics): the content is 320
// units wide on screens taller than 1.5 times their width and 480 units high
// on screens less tall than that (the other side rounded up), scaled to fit
// with borders.
struct DisplayFacts {
  int pixelWidth = 0;
  int pixelHeight = 0;
  int contentWidth = 0;
  int contentHeight = 0;
  double scale = 1;         // pixels per content unit, fitting the content inside the screen
  std::string imageSuffix;  // "", "@2x" (scale from 1.5) or "@4x" (scale from 2.3)
};
DisplayFacts displayFactsFor(int pixelWidth, int pixelHeight);

class SystemInfo {
 public:
  SystemInfo();
  // Back to the defaults of a fresh simulator run.
  void reset();

  // The operating system's family: "desktop" in the simulator; "ios" or
  // "android" when a test or the settings stand in for a phone.
  std::string platformName;
  std::string platformVersion;
  std::string model;
  // "simulator" or "device".
  std::string environment;
  std::string language;
  std::string country;
  std::string appVersion;
  // The store the build is made for: "apple", "google" or "none".
  std::string targetStore;
  int maxTextureSize = 4096;
  bool networkReachable = true;

  bool isApple() const { return platformName == "ios"; }
  bool isAndroid() const { return platformName == "android"; }
  bool isSimulator() const { return environment == "simulator"; }
  // language "_" country, e.g. "en_US".
  std::string localeIdentifier() const;

  // A stable id of this device. Unless set, it is made once from the entropy
  // source and kept in the documents folder, so every documents folder (every
  // simulated device) has its own.
  const std::string& deviceId();
  void setDeviceId(std::string id) { deviceId_ = std::move(id); }

  void setPixelSize(int width, int height);
  const DisplayFacts& display() const { return display_; }

  // Applies the known keys of a settings record: "platform", "platformVersion",
  // "model", "environment", "language", "country", "appVersion",
  // "targetStore", "maxTextureSize", "networkReachable", "deviceId",
  // "pixelWidth" and "pixelHeight". Other keys are left alone.
  void applySettings(const Value& settings);

 private:
  std::string deviceId_;
  DisplayFacts display_;
};

// The process's one system information.
SystemInfo& systemInfo();

}  // namespace platform
