// Feeds arbitrary bytes to the preference store as its database file: opening, reading and writing must
// never crash, whatever the file holds (garbage, damaged pages, foreign schemas, odd rows).
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/engine/Log.h"
#include "platform/prefs.h"

namespace {

void RemoveFolder();

// Never destroyed, so the exit handler that removes the folder can still read its name.
const std::string& Folder() {
  static const std::string* folder = [] {
    // TMPDIR=/dev/shm keeps the syncs of Save cheap, which makes the runs many times faster.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/prefs-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::abort();  // the folder is emptied on every run, so there is no shared fallback
    }
    std::atexit(RemoveFolder);
    return new std::string(pattern);
  }();
  return *folder;
}

void RemoveFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(Folder(), ignored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    eng::SetLogSink([](eng::LogLevel, const std::string&) {});
    return true;
  }();
  (void)quiet;
  const std::string& folder = Folder();
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    std::filesystem::remove_all(entry.path(), ignored);
  }
  if (FILE* file = std::fopen((folder + "/prefs.sqlite").c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
  }

  eng::Prefs::Open(folder);
  // Reads whatever the loaded rows hold, of every type.
  volatile int64_t readInt = eng::Prefs::GetInt("coins");
  volatile float readFloat = eng::Prefs::GetFloat("volume");
  volatile size_t readSize = eng::Prefs::GetString("name").size() + eng::Prefs::HasKey("level");
  (void)readInt;
  (void)readFloat;
  (void)readSize;
  eng::Prefs::SetInt("coins", 5);
  eng::Prefs::SetFloat("volume", 0.5f);
  eng::Prefs::SetString("name", "Ada");
  eng::Prefs::DeleteKey("level");
  eng::Prefs::Save();
  eng::Prefs::Close();
  // The store written back must open again and hold what was just written.
  eng::Prefs::Open(folder);
  if (!eng::Prefs::FilePath().empty() && eng::Prefs::GetInt("coins") != 5) __builtin_trap();
  eng::Prefs::DeleteAll();
  eng::Prefs::Close();
  return 0;
}
