/*
 * Checks language extraction on fixed identifiers, and the process-wide override from setting it
 * to clearing it.
 */
#include "omcore/platform/Locale.h"

#include <gtest/gtest.h>

namespace omcore {
namespace {

TEST(Locale, LanguageCodeOfIdentifiers) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"de_DE", "de"}, {"pt-BR", "pt"}, {"zh_Hant_TW", "zh"}, {"fr", "fr"}, {"en_US_POSIX", "en"},
      {"EN_us", "en"}, {"", std::nullopt}, {"_US", std::nullopt},
  };
  for (const auto& [identifier, language] : cases) EXPECT_EQ(Locale::languageCode(identifier), language) << identifier;
}

TEST(Locale, TheHostSettingWinsUntilCleared) {
  // Read before the override is set, so the last check can compare with what detection gives.
  const std::string detected = Locale::currentIdentifier();
  Locale::setCurrentIdentifier("it_CH");
  EXPECT_EQ(Locale::currentIdentifier(), "it_CH");
  EXPECT_EQ(Locale::currentLanguageCode(), "it");
  Locale::setCurrentIdentifier("");
  EXPECT_EQ(Locale::currentLanguageCode(), std::nullopt);
  // Clearing also keeps the override from reaching later tests in the process.
  Locale::setCurrentIdentifier(std::nullopt);
  EXPECT_EQ(Locale::currentIdentifier(), detected);
}

}  // namespace
}  // namespace omcore
