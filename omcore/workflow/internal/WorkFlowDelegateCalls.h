#pragma once

#include <functional>
#include <memory>

#include "omcore/rules/WorkFlowChangeSet.h"
#include "omcore/workflow/FormOnUserInputResponseProtocol.h"

// The one road by which a run tells the host's form screen of a change set.
namespace omcore::detail {

/// Whether a run of this type hands its own change set to the delegate (all but onLoad, onAddRow
/// and onDeleteRow).
bool tellsDelegateOfOwnChangeSet(WorkFlowType type) noexcept;

/// Queues on the main queue a block that loads `delegate` afresh and, when the screen is still
/// there, hands it to `call`. Nothing is queued when the screen is gone already.
void postToFormDelegate(const std::weak_ptr<FormOnUserInputResponseProtocol>& delegate,
                        std::function<void(FormOnUserInputResponseProtocol&)> call);

/// Queues on the main queue a block that loads `delegate` afresh and, when the screen is still
/// there, calls `applyChangeSet` with what `changeSet` gives when the block runs. Nothing is queued
/// when the screen is gone already.
void postApplyChangeSet(const std::weak_ptr<FormOnUserInputResponseProtocol>& delegate,
                        std::function<WorkFlowChangeSet()> changeSet);

}  // namespace omcore::detail
