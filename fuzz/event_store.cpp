// Feeds arbitrary bytes to an endpoint's event log as its database file, then stores, takes, removes and
// sets aside events: opening damaged or foreign files and every operation after it must never crash,
// and the counts must stay consistent with what was appended.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/engine/Log.h"
#include "sdk/analytics/EventStore.h"

namespace {

const std::string& Folder() {
  static const std::string* folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/event-store-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    eng::SetLogSink([](eng::LogLevel, const std::string&) {});
    return new std::string(pattern);
  }();
  return *folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = Folder() + "/qv_sf_el11";
  // Damaged inputs are moved aside under new names each time: the folder is emptied, not just the log.
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(Folder(), ignored)) std::filesystem::remove(entry.path(), ignored);
  if (FILE* file = std::fopen(path.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  Tidepool::EventStore store;
  store.Open(path, Tidepool::EventStore::Limits{8, 4});
  const int64_t pendingBefore = store.PendingCount();
  if (pendingBefore < 0 || store.SetAsideCount() < 0 || store.UnreportedDrops() < 0) std::abort();
  std::vector<Tidepool::EventStore::Entry> entries;
  for (int i = 0; i < 3; ++i) entries.push_back({0, "id" + std::to_string(i), "{\"n\":" + std::to_string(i) + "}"});
  if (store.Append(entries) && store.PendingCount() > 8) std::abort();  // bounded, whatever the file held
  auto taken = store.TakeOldest(4, 1 << 20);
  if (taken.size() > 4) std::abort();
  std::vector<int64_t> seqs;
  for (const auto& e : taken) seqs.push_back(e.seq);
  if (!seqs.empty()) {
    store.SetAside({seqs.front()});
    store.RetryRefused();
    seqs.erase(seqs.begin());
  }
  store.Remove(seqs, store.UnreportedDrops());
  store.Close();
  return 0;
}
