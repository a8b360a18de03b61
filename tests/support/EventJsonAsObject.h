// An event's text made the plain way: an insertion-ordered JSON object filled member by member and then
// dumped. The endpoint writes events straight into a buffer; its tests and benchmark hold it to this.
#pragma once
#include <optional>
#include <string>

#include "platform/json.h"
#include "sdk/analytics/Params.h"

namespace Tidepool::test {

inline std::string EventJsonAsObject(const std::string& eventName, const Params& parameters, const Params& abParameters,
                                     const Params& experimentParameters) {
  eng::OrderedJson object = eng::OrderedJson::object();
  for (const Params* source : {&abParameters, &experimentParameters, &parameters}) {
    for (const auto& [key, value] : *source) {
      std::optional<eng::OrderedJson> json = ToEventJson(value, &key);
      if (json) object[key] = std::move(*json);  // an existing key keeps its place
    }
  }
  object["type"] = eventName;
  return eng::JsonDump(object);
}

}  // namespace Tidepool::test
