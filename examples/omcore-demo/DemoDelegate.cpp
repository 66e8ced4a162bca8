#include "examples/omcore-demo/DemoDelegate.h"

namespace omcore::demo {

LanguageCode DemoDelegate::languageCode() {
  return settings_.language ? LanguageCode::userChoiceLanguage(*settings_.language) : LanguageCode::default_();
}

void DemoDelegate::fetchAccessToken(AccessTokenCompletion completion) { completion(settings_.token, std::nullopt); }

MintaraConfiguration DemoDelegate::configuration() {
  MintaraConfiguration configuration{settings_.serverURL, std::nullopt, std::nullopt};
  // The demo's platform plays the operator's servers too: feedback forms and translation.
  configuration.feedbackURL = settings_.serverURL;
  configuration.translationURL = settings_.serverURL;
  return configuration;
}

}  // namespace omcore::demo
