// Feeds arbitrary bytes to the reader of prediction answers: it must never crash, and it may only
// succeed for an object whose "err" is the number 0 and whose "prediction" is an int32.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sdk/analytics/MachineLearning.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const Tidepool::PredictionResult result = Tidepool::ParsePredictionAnswer(body);
  if (!result.success && result.prediction != 0) std::abort();  // a failure always reads (false, 0)
  return 0;
}
