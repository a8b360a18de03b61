// Feeds arbitrary bytes to an endpoint's event log as its database file, then stores, takes, removes and
// sets aside events: opening damaged or foreign files and every operation after it must never crash,
// and the counts must stay consistent with what was appended.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "sdk/analytics/EventStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  // Damaged inputs are moved aside under new names each time: the folder is emptied, not just the log.
  fuzz::ClearScratch();
  const std::string path = fuzz::ScratchFolder() + "/qv_sf_el11";
  fuzz::WriteFile(path, data, size);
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
