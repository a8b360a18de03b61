// Test fixture for the SDK foundation: a headless world, the foundation back in its process-start
// state, the log captured, and default settings installed (tests may replace them).
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "sdk/foundation/ExtTask.h"
#include "sdk/foundation/Foundation.h"
#include "sdk/foundation/TidepoolSettings.h"
#include "support/HeadlessWorld.h"

namespace Tidepool::test {

struct LogLine {
  eng::LogLevel level;
  std::string text;
};

class FoundationTest : public eng::test::HeadlessWorld {
 protected:
  FoundationTest() {
    eng::SetLogLevel(eng::LogLevel::Debug);
    eng::SetLogSink([this](eng::LogLevel level, const std::string& text) { lines.push_back({level, text}); });
    eng::Application::ClearStartupSteps();
    ResetFoundation();
    TidepoolSettings::SetInstance(TidepoolSettings{});
    lines.clear();
  }
  ~FoundationTest() override {
    // Waits still running end as cancelled here, while their world exists.
    ExtTask<>::ResetGlobalToken();
    Step(1);
    eng::Application::ClearStartupSteps();
    ResetFoundation();
    eng::SetLogSink(nullptr);
    eng::SetLogLevel(eng::LogLevel::Info);
  }

  /// Lines containing `part` at `level` or above.
  int CountLines(const std::string& part, eng::LogLevel level = eng::LogLevel::Debug) const {
    int n = 0;
    for (const LogLine& l : lines)
      if (l.level >= level && l.text.find(part) != std::string::npos) ++n;
    return n;
  }

  std::vector<LogLine> lines;
};

}  // namespace Tidepool::test
