#pragma once

#include <string_view>

namespace omcore {

/// The open-URL query parameters a form-definition request looks for among those read from a
/// form's open-URL query: the success message and the texts of the submit and reset buttons.
struct FormAPIQueryKeys {
  FormAPIQueryKeys() = delete;

  static constexpr std::string_view successMessage = "om_SuccMsg";
  static constexpr std::string_view submitValue = "om_SubmitVal";
  static constexpr std::string_view resetValue = "om_ResetVal";
};

}  // namespace omcore
