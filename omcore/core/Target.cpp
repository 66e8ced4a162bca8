/*
 * Turns an edition into its name and back; the way back tries the listed editions through
 * `caseName`, so the spellings exist once.
 */
#include "omcore/core/Target.h"

namespace omcore {

std::string_view caseName(Target target) noexcept {
  switch (target) {
    case Target::Mintara: return "Mintara";
    case Target::Portal: return "Portal";
    case Target::VRMintara: return "VRMintara";
    case Target::VRPortal: return "VRPortal";
    case Target::Vantilo: return "Vantilo";
    case Target::OnPremise: return "OnPremise";
    case Target::OnPremisePortal: return "OnPremisePortal";
    case Target::KemaAppMintara: return "KemaAppMintara";
    case Target::KemaAppMintaraPortal: return "KemaAppMintaraPortal";
  }
  return "Mintara";
}

std::optional<Target> targetFromCaseName(std::string_view name) noexcept {
  // The match is exact, case included. An edition added to the enum must join this list as well as
  // the switch, or its name is not read back.
  for (auto target : {Target::Mintara, Target::Portal, Target::VRMintara, Target::VRPortal, Target::Vantilo,
                      Target::OnPremise, Target::OnPremisePortal, Target::KemaAppMintara,
                      Target::KemaAppMintaraPortal}) {
    if (caseName(target) == name) return target;
  }
  return std::nullopt;
}

}  // namespace omcore
