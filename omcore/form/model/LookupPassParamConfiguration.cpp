/*
 * Stores the field mapping and records captured values by receiver, one map per way of passing
 * them.
 */
#include "omcore/form/model/LookupPassParamConfiguration.h"

#include "omcore/platform/Error.h"

namespace omcore {

LookupPassParamConfiguration::LookupPassParamConfiguration(ParamMapping mapping) : paramMappingDict(std::move(mapping)) {}

void LookupPassParamConfiguration::setParamValue(const FieldAccessPath& receiver,
                                                 std::shared_ptr<const InputValues> value) {
  // Checked before the map is touched, so a rejected call leaves an earlier value in place.
  if (value == nullptr) {
    throw Error(UsageError{"LookupPassParamConfiguration::setParamValue needs a value, not a null pointer"});
  }
  // Plain insert would keep the old entry.
  paramValueMappingDict_.insert_or_assign(receiver, std::move(value));
}

void LookupPassParamConfiguration::setLookupParamValues(const FieldAccessPath& receiver,
                                                        std::vector<std::string> texts) {
  lookupParamValueDict_.insert_or_assign(receiver, std::move(texts));
}

}  // namespace omcore
