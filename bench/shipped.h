// What the cradle program sets up before its world boots, for the benchmarks that run shipped content in
// process. Each step happens once a process however often it is asked for.
#pragma once
#include <filesystem>
#include <string>

#include "app/App.h"
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/prefs.h"

namespace cradle_bench {

/// Errors-only logging and every component kind (the shipped levels use them all).
inline void RegisterShippedComponents() {
  static const bool done = [] {
    eng::SetLogLevel(eng::LogLevel::Error);
    app::RegisterAllComponents();
    return true;
  }();
  (void)done;
}

/// As `cradle --autoplay`: the components, a scratch data folder named `dataName` under the temporary
/// folder, progress in memory, and the SDK (whose simulated advertisements the playthrough scripts watch).
inline void RegisterShippedGame(const std::string& dataName) {
  static const bool done = [&] {
    RegisterShippedComponents();
    const std::string data = std::filesystem::temp_directory_path().string() + "/" + dataName;
    std::filesystem::create_directories(data + "/cache");
    eng::Application::SetDataPath(data);
    eng::Application::SetTemporaryCachePath(data + "/cache");
    eng::Prefs::Close();
    app::RegisterSdk();
    return true;
  }();
  (void)done;
}

}  // namespace cradle_bench
