#include "examples/omcore-demo/DemoDelegate.h"

namespace omcore::demo {

LanguageCode DemoDelegate::languageCode() {
  return settings_.language ? LanguageCode::userChoiceLanguage(*settings_.language) : LanguageCode::default_();
}

void DemoDelegate::fetchAccessToken(AccessTokenCompletion completion) { completion(settings_.token, std::nullopt); }

MintaraConfiguration DemoDelegate::configuration() {
  return MintaraConfiguration{settings_.serverURL, std::nullopt, std::nullopt};
}

}  // namespace omcore::demo
