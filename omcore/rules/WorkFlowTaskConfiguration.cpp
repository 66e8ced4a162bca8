#include "omcore/rules/WorkFlowTaskConfiguration.h"

namespace omcore {

WorkFlowTaskConfigurationProtocol::~WorkFlowTaskConfigurationProtocol() = default;

}  // namespace omcore
