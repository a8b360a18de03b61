// The attribution partner SDK as the game sees it: events tracked by token, attribution data reported
// back through a callback (from any thread, as the real SDK does), and the SDK's own start-up component
// that a scene may carry. Here the SDK records what it is given (bounded) and lets tests report data.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Component.h"

namespace eng {

/// What the attribution SDK knows about the install (strings; empty when unknown).
struct AttributionData {
  std::string adid;
  std::string network;
  std::string adgroup;
  std::string campaign;
  std::string creative;
  std::string clickLabel;
  std::string trackerName;
  std::string trackerToken;
};

/// The attribution SDK's own start-up component (scenes that start the SDK themselves carry it).
class AttributionStartup : public Component {};

class Attribution {
 public:
  /// Most tracked events kept; older ones are dropped first.
  static constexpr size_t kMaxRecorded = 4096;

  /// Tracks one event by its token (tokens are secrets: logged at debug level only). Thread safe.
  static void TrackEvent(const std::string& eventToken);
  /// The tokens tracked so far, oldest first.
  static std::vector<std::string> TrackedEvents();

  /// Where attribution changes go (replaces the previous callback; empty: none).
  static void SetAttributionCallback(std::function<void(const AttributionData&)> callback);
  /// The SDK reports new attribution data: calls the callback on the calling thread. Thread safe.
  static void ReportAttribution(const AttributionData& data);

  /// Forgets the record and the callback (tests).
  static void Reset();
};

/// Registers AttributionStartup with the content loader.
void RegisterAttributionComponents();

}  // namespace eng
