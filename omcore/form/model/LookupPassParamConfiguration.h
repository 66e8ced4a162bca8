#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/platform/Export.h"

namespace omcore {

struct InputValues;

/// One receiver of a lookup's passed value: a field of the referenced form, and whether the value
/// travels as a query parameter of that form's definition request (true) or is set into the
/// opened form on the client (false).
struct OMCORE_API ParamFieldInfo {
  FieldAccessPath fieldAccessPath = FieldAccessPath::field("");
  bool shouldPassInQuery = false;
};

/// Which fields of the opening form a lookup field passes into the form opened from it, and,
/// once captured, the values to pass, already in the shape each way needs.
///
/// The two value maps only gain or replace entries: a receiver keeps an earlier value when a later
/// capture produces nothing for it. Captured field values are shared and immutable, so copies of a
/// field share them.
class OMCORE_API LookupPassParamConfiguration {
 public:
  using ParamMapping = std::unordered_map<FieldAccessPath, std::vector<ParamFieldInfo>>;
  using ParamValues = std::unordered_map<FieldAccessPath, std::shared_ptr<const InputValues>>;
  using QueryParamValues = std::unordered_map<FieldAccessPath, std::vector<std::string>>;

  /// For each source field of the opening form, its receivers in configuration order.
  ParamMapping paramMappingDict;

  LookupPassParamConfiguration() = default;
  explicit LookupPassParamConfiguration(ParamMapping mapping);

  /// The values to set into the opened form, by receiver.
  const ParamValues& getParamValuesDict() const noexcept { return paramValueMappingDict_; }
  /// The values to send as query parameters, by receiver.
  const QueryParamValues& getLookupParamValuesDict() const noexcept { return lookupParamValueDict_; }

  /// Records the value to set into the opened form for `receiver`, replacing an earlier one.
  /// A null value throws `UsageError` (a field without a value is the value "no value found").
  void setParamValue(const FieldAccessPath& receiver, std::shared_ptr<const InputValues> value);
  /// Records the texts to send for `receiver`, replacing earlier ones.
  void setLookupParamValues(const FieldAccessPath& receiver, std::vector<std::string> texts);

 private:
  ParamValues paramValueMappingDict_;
  QueryParamValues lookupParamValueDict_;
};

}  // namespace omcore
