#include "examples/omcore-demo/DemoOutput.h"

#include <nlohmann/json.hpp>

namespace omcore::demo {

void DemoOutput::line(const std::string& text) {
  if (!json_) out_ << text << '\n';
}

void DemoOutput::heading(const std::string& text) {
  if (json_) return;
  out_ << '\n' << text << '\n' << std::string(text.size(), '-') << '\n';
}

void DemoOutput::value(const JSON& json) {
  // Replace broken UTF-8 rather than throw: server texts are printed as they came.
  if (json_) out_ << json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

void DemoOutput::error(const std::string& what, const Error& error) {
  err_ << "omcore-demo: " << what << " failed: " << error.typeName() << ": " << error.description() << '\n';
}

void DemoOutput::problem(const std::string& text) { err_ << "omcore-demo: " << text << '\n'; }

}  // namespace omcore::demo
