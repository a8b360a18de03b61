// What the fuzz targets share: a quiet log, a scratch folder of their own, and writing an input to a file.
#pragma once
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/engine/Log.h"

namespace fuzz {

/// Log lines go nowhere: the fuzzer's output stays readable and fast.
inline void Quiet() {
  static const bool done = [] {
    eng::SetLogSink([](eng::LogLevel, const std::string&) {});
    return true;
  }();
  (void)done;
}

/// A fresh folder under $TMPDIR, made once per process.
inline const std::string& ScratchFolder() {
  static const std::string* folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/cradle-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    return new std::string(pattern);
  }();
  return *folder;
}

/// Empties the scratch folder (what one input left must not meet the next).
inline void ClearScratch() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(ScratchFolder(), ignored))
    std::filesystem::remove_all(entry.path(), ignored);
}

/// Writes `data` to `path` (folders made as needed).
inline void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  if (FILE* file = std::fopen(path.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
}

inline std::string_view Text(const uint8_t* data, size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

}  // namespace fuzz
