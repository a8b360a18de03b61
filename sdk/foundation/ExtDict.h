// Merging parameter maps in place (any map type with find, insert-or-assign and iteration).
#pragma once

namespace Tidepool {

class ExtDict {
 public:
  /// Adds every entry of `second` whose key `first` lacks, in `second`'s order.
  template <class Map, class Other>
  static void MergeNew(Map& first, const Other& second) {
    for (const auto& [key, value] : second)
      if (first.find(key) == first.end()) first.emplace(key, value);
  }
  /// Sets `first[key]` to every entry of `second`, replacing existing values, in `second`'s order.
  template <class Map, class Other>
  static void MergeOverride(Map& first, const Other& second) {
    for (const auto& [key, value] : second) first.insert_or_assign(key, value);
  }
};

}  // namespace Tidepool
