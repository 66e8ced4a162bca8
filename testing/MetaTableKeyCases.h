/*
 * Builds a table that pairs each metadata cache key, made through its factory function, with the
 * kind and the text expected of it. The expected texts are literals rather than results of the key
 * code, so a change in how a key is spelled shows up as a mismatch. Each call returns a fresh
 * vector, so tests share no mutable state.
 */
#pragma once

// The cases of the metadata cache's keys, shared by the tests of the keys and of the cache.

#include <string>
#include <vector>

#include "omcore/app/Application.h"
#include "omcore/core/Environment.h"
#include "omcore/storage/MetaTableKeys.h"

namespace omcore::testing {

struct KeyCase {
  // Held as a bare pointer, so it must outlive the case; the string literals used below do.
  const char* title;
  MetaTableKeys key;
  // Needed beside the text because two kinds can share one: form and coderFormModel both expect
  // "form_owner1_sales_orders".
  MetaTableKeys::Case kind;
  std::string text;
};

// The form, report and coder form model rows spell these names out in their expected texts, so a
// change here must be made there too.
inline const MetaTableKeys::ComponentNames sampleComponent{"owner1", "sales", "orders"};

/// Every case of the metadata cache's keys with its exact key text.
inline std::vector<KeyCase> metaTableKeyCases() {
  using K = MetaTableKeys;
  using C = MetaTableKeys::Case;
  // The environment rows differ only in their suffix: production adds none, even with user "7",
  // while stage adds "_stage" and development with user "42" adds "_development_42". The image
  // rows expect the path unchanged, with its space and quotes, and an empty path gives an empty
  // text.
  return {
      {"sections without environment", K::sectionList("owner1", "sales", std::nullopt), C::sectionList, "sections_v2_owner1_sales"},
      {"sections in production", K::sectionList("owner1", "sales", EnvironmentInfo{Environment::production, std::nullopt}),
       C::sectionList, "sections_v2_owner1_sales"},
      {"sections in production with a user", K::sectionList("owner1", "sales", EnvironmentInfo{Environment::production, "7"}),
       C::sectionList, "sections_v2_owner1_sales"},
      {"sections in stage", K::sectionList("owner1", "sales", EnvironmentInfo{Environment::stage, std::nullopt}), C::sectionList,
       "sections_v2_owner1_sales_stage"},
      {"sections in development with a user", K::sectionList("owner1", "sales", EnvironmentInfo{Environment::development, "42"}),
       C::sectionList, "sections_v2_owner1_sales_development_42"},
      {"form", K::form(sampleComponent), C::form, "form_owner1_sales_orders"},
      {"report", K::report(sampleComponent), C::report, "report_owner1_sales_orders"},
      {"downloaded image", K::downloadedImage("https://h.test/a b.png?x='1'"), C::downloadedImage,
       "https://h.test/a b.png?x='1'"},
      {"downloaded image with an empty path", K::downloadedImage(""), C::downloadedImage, ""},
      {"coder form model", K::coderFormModel(sampleComponent), C::coderFormModel, "form_owner1_sales_orders"},
      {"demo users", K::demouser("sales", "stage"), C::demouser, "sales_stage"},
      {"workspace", K::workSpace(), C::workSpace, "workspace"},
      {"application", K::application(), C::application, "applications_v2"},
      {"user info", K::userInfo(), C::userInfo, "userinfo"},
      {"portal info", K::portalInfo(), C::portalInfo, "portalinfo"},
      {"crash trace", K::crashTrace(), C::crashTrace, "crashTrace"},
      {"crash track", K::crashTrack(), C::crashTrack, "crashTrack"},
      {"premise client info", K::premiseClientInfo(), C::premiseClientInfo, "premiseClientInfo"},
      {"premise portal info", K::premisePortalInfo(), C::premisePortalInfo, "premisePortalInfo"},
  };
}

}  // namespace omcore::testing
