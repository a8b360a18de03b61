#include "platform/prefs_salvage.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "platform/sqlite_db.h"

namespace eng::prefs_salvage {
namespace {

using sqlite::ColumnText;
using sqlite::Query;

// A preference store is small; a file larger than this is not read into memory page by page.
constexpr size_t kMaxScannedBytes = 64u << 20;
// Pages of a key-ordered (WITHOUT ROWID) table: both kinds hold rows, the inner ones after a child pointer.
constexpr unsigned char kIndexLeafPage = 0x0a;
constexpr unsigned char kIndexInnerPage = 0x02;

RawRow ReadRawRow(sqlite3_stmt* row) {
  RawRow raw;
  raw.key = ColumnText(row, 0);
  raw.kind = ColumnText(row, 1);
  raw.type = sqlite3_column_type(row, 2);
  if (raw.type == SQLITE_INTEGER) raw.integer = sqlite3_column_int64(row, 2);
  if (raw.type == SQLITE_FLOAT) raw.real = sqlite3_column_double(row, 2);
  if (raw.type == SQLITE_TEXT) raw.bytes = ColumnText(row, 2);
  if (raw.type == SQLITE_BLOB) {
    const auto* blob = static_cast<const char*>(sqlite3_column_blob(row, 2));
    raw.bytes.assign(blob ? blob : "", static_cast<size_t>(sqlite3_column_bytes(row, 2)));
  }
  return raw;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size <= 0 || static_cast<size_t>(size) > kMaxScannedBytes) return {};
  std::string bytes(static_cast<size_t>(size), '\0');
  in.seekg(0);
  in.read(bytes.data(), size);
  return in ? bytes : std::string();
}

uint32_t Big32(const std::string& b, size_t at) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(b[at])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8) |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

uint32_t Big16(const std::string& b, size_t at) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(b[at])) << 8) |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1]));
}

// SQLite's variable-length integer at `at` within [at, end); false when it runs past the end.
bool Varint(const std::string& b, size_t& at, size_t end, uint64_t& value) {
  value = 0;
  for (int i = 0; i < 9; ++i) {
    if (at >= end) return false;
    const auto byte = static_cast<unsigned char>(b[at++]);
    if (i == 8) {
      value = (value << 8) | byte;
      return true;
    }
    value = (value << 7) | (byte & 0x7f);
    if (!(byte & 0x80)) return true;
  }
  return true;
}

// The pages of the file as SQLite would see them: the main file with the committed frames of the
// write-ahead log laid over it (frames after the log's last commit, or of an older log, are not used).
class PageImage {
 public:
  PageImage(const std::string& path) : file_(ReadWholeFile(path)) {
    if (file_.size() < 100) return;
    pageSize_ = Big16(file_, 16) == 1 ? 65536 : Big16(file_, 16);
    if (pageSize_ < 512 || (pageSize_ & (pageSize_ - 1)) != 0) {
      pageSize_ = 0;
      return;
    }
    usable_ = pageSize_ - static_cast<unsigned char>(file_[20]);
    pageCount_ = static_cast<uint32_t>(file_.size() / pageSize_);
    LayWal(ReadWholeFile(path + "-wal"));
  }

  bool Valid() const { return pageSize_ != 0 && usable_ >= 480; }
  uint32_t PageCount() const { return pageCount_; }
  uint32_t Usable() const { return usable_; }

  // Page `number` (from 1), or null when the file does not have it.
  const std::string* Page(uint32_t number) {
    if (number == 0 || number > pageCount_) return nullptr;
    auto found = walPages_.find(number);
    if (found != walPages_.end()) return &found->second;
    const size_t at = static_cast<size_t>(number - 1) * pageSize_;
    if (at + pageSize_ > file_.size()) return nullptr;
    scratch_.assign(file_, at, pageSize_);
    return &scratch_;
  }

  // Pages on the free list: their content is old and must not come back.
  std::set<uint32_t> FreePages() {
    std::set<uint32_t> free;
    uint32_t trunk = Big32(file_, 32);
    for (int guard = 0; trunk != 0 && guard < 100000 && !free.count(trunk); ++guard) {
      const std::string* page = Page(trunk);
      if (!page) break;
      const std::string copy = *page;
      free.insert(trunk);
      const uint32_t leaves = std::min<uint32_t>(Big32(copy, 4), (usable_ - 8) / 4);
      for (uint32_t i = 0; i < leaves; ++i) free.insert(Big32(copy, 8 + 4 * i));
      trunk = Big32(copy, 0);
    }
    return free;
  }

 private:
  // SQLite's running checksum over `length` bytes at `at`, in the byte order the log's magic names.
  static void Checksum(const std::string& b, size_t at, size_t length, bool bigEndian, uint32_t& s0, uint32_t& s1) {
    auto word = [&](size_t i) {
      const uint32_t big = Big32(b, i);
      return bigEndian ? big : __builtin_bswap32(big);
    };
    for (size_t i = at; i + 8 <= at + length; i += 8) {
      s0 += word(i) + s1;
      s1 += word(i + 4) + s0;
    }
  }

  // Frames count only as SQLite would replay them: of this log (salts), whole (checksums), up to a commit.
  void LayWal(const std::string& wal) {
    if (wal.size() < 32 || (Big32(wal, 0) & ~1u) != 0x377f0682 || Big32(wal, 8) != pageSize_) return;
    const bool bigEndian = Big32(wal, 0) & 1;
    uint32_t s0 = 0, s1 = 0;
    Checksum(wal, 0, 24, bigEndian, s0, s1);
    if (s0 != Big32(wal, 24) || s1 != Big32(wal, 28)) return;
    const uint32_t salt1 = Big32(wal, 16), salt2 = Big32(wal, 20);
    std::map<uint32_t, std::string> pending;
    for (size_t at = 32; at + 24 + pageSize_ <= wal.size(); at += 24 + pageSize_) {
      if (Big32(wal, at + 8) != salt1 || Big32(wal, at + 12) != salt2) break;
      Checksum(wal, at, 8, bigEndian, s0, s1);
      Checksum(wal, at + 24, pageSize_, bigEndian, s0, s1);
      if (s0 != Big32(wal, at + 16) || s1 != Big32(wal, at + 20)) break;
      pending[Big32(wal, at)].assign(wal, at + 24, pageSize_);
      const uint32_t commitSize = Big32(wal, at + 4);
      if (commitSize != 0) {
        for (auto& [number, page] : pending) walPages_[number] = std::move(page);
        pending.clear();
        pageCount_ = commitSize;
      }
    }
  }

  std::string file_;
  uint32_t pageSize_ = 0;
  uint32_t usable_ = 0;
  uint32_t pageCount_ = 0;
  std::map<uint32_t, std::string> walPages_;
  std::string scratch_;
};

// The payload of one cell, following its overflow pages; false when any of it is missing.
bool CellPayload(PageImage& image, const std::string& page, size_t cell, std::string& payload) {
  const uint32_t usable = image.Usable();
  uint64_t size = 0;
  size_t at = cell;
  if (!Varint(page, at, usable, size) || size > kMaxScannedBytes) return false;
  // How much of the payload sits on the leaf itself, as SQLite lays out index cells.
  const uint64_t maxLocal = (usable - 12) * 64 / 255 - 23;
  const uint64_t minLocal = (usable - 12) * 32 / 255 - 23;
  uint64_t local = size;
  if (size > maxLocal) {
    local = minLocal + (size - minLocal) % (usable - 4);
    if (local > maxLocal) local = minLocal;
  }
  if (at + local + (local < size ? 4 : 0) > usable) return false;
  payload.assign(page, at, local);
  uint32_t next = local < size ? Big32(page, at + local) : 0;
  for (int guard = 0; payload.size() < size; ++guard) {
    const std::string* overflow = image.Page(next);
    if (!overflow || guard > 100000) return false;
    const size_t take = std::min<uint64_t>(size - payload.size(), usable - 4);
    const uint32_t after = Big32(*overflow, 0);
    payload.append(*overflow, 4, take);
    next = after;
  }
  return true;
}

// Decodes a three-column record (key, kind, value); false when it is not one.
bool DecodeRecord(const std::string& record, RawRow& row) {
  size_t at = 0;
  uint64_t headerSize = 0;
  if (!Varint(record, at, record.size(), headerSize) || headerSize > record.size()) return false;
  uint64_t types[3];
  for (uint64_t& type : types) {
    if (!Varint(record, at, headerSize, type)) return false;
  }
  if (at != headerSize) return false;
  size_t body = headerSize;
  auto take = [&](uint64_t type, int column) {
    if (type >= 12) {
      const uint64_t length = (type - 12) / 2;
      if (body + length > record.size()) return false;
      std::string bytes = record.substr(body, length);
      body += length;
      if (column == 0) row.key = std::move(bytes);
      if (column == 1) row.kind = std::move(bytes);
      if (column == 2) {
        row.type = type % 2 ? SQLITE_TEXT : SQLITE_BLOB;
        row.bytes = std::move(bytes);
      }
      return column == 2 || type % 2 == 1;  // key and kind are texts
    }
    if (column != 2) return false;
    static constexpr int kIntSize[] = {0, 1, 2, 3, 4, 6, 8};
    if (type == 0) {
      row.type = SQLITE_NULL;
    } else if (type <= 6) {
      const int size = kIntSize[type];
      if (body + size > record.size()) return false;
      int64_t value = static_cast<signed char>(record[body]);
      for (int i = 1; i < size; ++i) value = (value << 8) | static_cast<unsigned char>(record[body + i]);
      body += size;
      row.type = SQLITE_INTEGER;
      row.integer = value;
    } else if (type == 7) {
      if (body + 8 > record.size()) return false;
      uint64_t bits = 0;
      for (int i = 0; i < 8; ++i) bits = (bits << 8) | static_cast<unsigned char>(record[body + i]);
      body += 8;
      std::memcpy(&row.real, &bits, sizeof bits);
      row.type = SQLITE_FLOAT;
    } else if (type == 8 || type == 9) {
      row.type = SQLITE_INTEGER;
      row.integer = type == 9 ? 1 : 0;
    } else {
      return false;
    }
    return true;
  };
  return take(types[0], 0) && take(types[1], 1) && take(types[2], 2) && body == record.size();
}

// Rows of every page of the table that the free list does not claim, for when damage hides some of them
// from SQLite's own walk. Only rows of a kind this store writes are taken, not bytes that merely parse.
std::vector<RawRow> ScanTablePages(const std::string& path) {
  std::vector<RawRow> rows;
  PageImage image(path);
  if (!image.Valid()) return rows;
  const std::set<uint32_t> free = image.FreePages();
  for (uint32_t number = 2; number <= image.PageCount(); ++number) {
    if (free.count(number)) continue;
    const std::string* found = image.Page(number);
    const unsigned char type = found ? static_cast<unsigned char>((*found)[0]) : 0;
    if (type != kIndexLeafPage && type != kIndexInnerPage) continue;
    const std::string page = *found;
    const size_t header = type == kIndexLeafPage ? 8 : 12;
    const size_t childPointer = type == kIndexLeafPage ? 0 : 4;
    const uint32_t cells = Big16(page, 3);
    if (header + 2 * static_cast<size_t>(cells) > image.Usable()) continue;
    for (uint32_t i = 0; i < cells; ++i) {
      const uint32_t cell = Big16(page, header + 2 * i) + childPointer;
      std::string payload;
      RawRow row;
      if (cell < header || cell >= image.Usable() || !CellPayload(image, page, cell, payload) ||
          !DecodeRecord(payload, row)) {
        continue;
      }
      if (row.kind == "int" || row.kind == "float" || row.kind == "string") rows.push_back(std::move(row));
    }
  }
  return rows;
}

}  // namespace

std::vector<RawRow> ReadableRows(sqlite3* db, const std::string& path, const char* createTableSql,
                                 int schemaVersion) {
  std::vector<RawRow> rows;
  // Lets SQLite read a file shorter than its header says (cut off); this connection writes nothing.
  Query(db, "PRAGMA writable_schema = ON");
  bool ours = false;
  Query(db, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'prefs'",
        [&](sqlite3_stmt* row) { ours = ColumnText(row, 0) == createTableSql; });
  int version = 0;
  Query(db, "PRAGMA user_version", [&](sqlite3_stmt* row) { version = sqlite3_column_int(row, 0); });
  if (!ours || version != schemaVersion) {
    return rows;
  }
  // SQLite's own walk, from each end of the key order until it meets damage.
  std::set<std::string> seen;
  auto walk = [&](const char* sql) {
    Query(db, sql, [&](sqlite3_stmt* statement) {
      RawRow row = ReadRawRow(statement);
      if (seen.insert(row.key).second) rows.push_back(std::move(row));
    });
  };
  walk("SELECT key, kind, value FROM prefs ORDER BY key");
  walk("SELECT key, kind, value FROM prefs ORDER BY key DESC");
  // Rows behind a damaged page are still on theirs; what the walk found wins.
  for (RawRow& row : ScanTablePages(path)) {
    if (seen.insert(row.key).second) rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace eng::prefs_salvage
