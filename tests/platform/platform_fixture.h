#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"

// A fresh runtime on the manual clock for every test, and a log of what
// happened when (loop time in ms).
class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::resetRuntime(); }
  void TearDown() override { platform::resetRuntime(); }
  platform::Runtime& rt() { return platform::runtime(); }
  void note(const std::string& what) { log.push_back(what + "@" + platform::numberText(rt().now())); }
  std::vector<std::string> log;
};
