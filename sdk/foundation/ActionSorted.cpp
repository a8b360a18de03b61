/*
 * Numbers lambda delegates from 1, so separately made ones compare unequal.
 */
#include "sdk/foundation/ActionSorted.h"

#include <atomic>

namespace Tidepool::detail {

uint64_t NextDelegateId() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace Tidepool::detail
