// The crash-safe event log of one analytics endpoint: event texts wait in a SQLite file (WAL, bound
// parameters only) until the collection service has acknowledged them. Storage is bounded: past the
// limit the oldest events are dropped, and drops are counted until they have been reported. Events the
// service refuses are set aside (kept, bounded) and get a few more tries later, when the store is opened
// and whenever the owner asks; one refused on every try is dropped (counted). A file that cannot be used
// is moved aside or replaced by a store in memory, with one log line. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace Tidepool {

class EventStore {
 public:
  /// Bounds of one store.
  struct Limits {
    int64_t maxPending = 20000;   ///< events waiting for upload
    int64_t maxSetAside = 2000;   ///< refused events kept aside
    int64_t maxRefusals = 4;      ///< an event refused this many times is dropped
  };
  /// One stored event.
  struct Entry {
    int64_t seq = 0;        ///< order of arrival (given by the store)
    std::string eventId;    ///< the event's "event_id"
    std::string body;       ///< the event's compact JSON text
  };

  EventStore() = default;
  ~EventStore();
  EventStore(const EventStore&) = delete;
  EventStore& operator=(const EventStore&) = delete;

  /// Opens or creates the store at `path` ("" = memory only). A damaged or foreign file is moved to
  /// "<path>.corrupt-<unix time>" (never over an earlier copy); when no file can be used the store runs
  /// in memory. Refused events set aside get their next try. False when not on disk.
  bool Open(const std::string& path, const Limits& limits);
  /// Commits and closes (the store is unusable until opened again).
  void Close();
  /// True when the events live in the file (false: in memory only, or closed).
  bool OnDisk() const { return onDisk_; }
  /// The file path given to Open.
  const std::string& Path() const { return path_; }

  /// Stores `entries` in one transaction, in order, and counts `dropsRefused` events that were refused
  /// before storage; then drops the oldest waiting events beyond the limit (counted). False when
  /// nothing could be stored.
  bool Append(const std::vector<Entry>& entries, int64_t dropsRefused = 0);
  /// The oldest waiting events: at most `maxCount`, and at most `maxBytes` of text unless the first
  /// alone is longer. Rows that are not event texts are set aside on the way.
  std::vector<Entry> TakeOldest(size_t maxCount, size_t maxBytes);
  /// Deletes acknowledged events and marks `dropsReported` drops as reported, in one transaction.
  bool Remove(const std::vector<int64_t>& seqs, int64_t dropsReported = 0);
  /// Sets refused events aside until the next RetryRefused; one refused `maxRefusals` times, and the
  /// oldest beyond the limit, are dropped (counted).
  bool SetAside(const std::vector<int64_t>& seqs);
  /// Puts every set-aside event back in the upload queue, in its old place; how many.
  int64_t RetryRefused();

  /// Events waiting for upload.
  int64_t PendingCount() const { return pending_; }
  /// Events set aside.
  int64_t SetAsideCount() const { return setAside_; }
  /// Events dropped and not yet reported.
  int64_t UnreportedDrops() const { return unreportedDrops_; }
  /// Events dropped since the store was created.
  int64_t DroppedTotal() const { return droppedTotal_; }

  /// Makes everything committed durable in the main file (WAL checkpoint); pause and quit call this.
  void Checkpoint();

 private:
  bool OpenAt(const std::string& file, std::string& error);
  bool Prepare(std::string& error);
  bool LoadCounts(std::string& error);
  void CloseConnection();
  bool Exec(const char* sql);
  bool TrimLocked(bool aside, int64_t excess);
  bool WriteCounters();
  void ReportWriteError(const char* what);

  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* remove_ = nullptr;
  sqlite3_stmt* setAsideOne_ = nullptr;
  sqlite3_stmt* dropRefused_ = nullptr;
  sqlite3_stmt* retryRefused_ = nullptr;
  sqlite3_stmt* oldest_ = nullptr;
  sqlite3_stmt* trimPending_ = nullptr;
  sqlite3_stmt* trimAside_ = nullptr;
  sqlite3_stmt* setCounter_ = nullptr;
  std::string path_;
  Limits limits_;
  bool onDisk_ = false;
  int64_t pending_ = 0;
  int64_t setAside_ = 0;
  int64_t unreportedDrops_ = 0;
  int64_t droppedTotal_ = 0;
  int writeErrors_ = 0;
};

}  // namespace Tidepool
