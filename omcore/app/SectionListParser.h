#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "omcore/app/Application.h"
#include "omcore/app/SectionList.h"
#include "omcore/core/Environment.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// Reads the section-list reply of one app into a `SectionList`.
///
/// The reply: {"code": 3000, "sections": [...], "app_info": {...}, "features": {"offline": ...}}.
/// Sections are read before "app_info", so every component carries the default theme's colour and
/// the app given to the parser (not the rebuilt one).
struct OMCORE_API SectionListParser {
  using OutputItem = SectionList;

  SectionListParser(JSONDictionary sectionDict, Application application, std::optional<EnvironmentInfo> environmentInfo);

  /// The section list, with the app rebuilt from "app_info". Writes the "features" "offline" flag
  /// to the standard user defaults under the given app's offline-flag key (only when "features"
  /// is an object). Throws `Error`:
  /// - for a "code" that is not the number 3000: `SectionListError::errorMessage` with the "error"
  ///   text, else with the "message" text, else `ParsingError::valueNotFound("code")`;
  /// - the reader's `ParsingError` for the first section or component that lacks a required key
  ///   (no partial list).
  SectionList parse() const;

  /// The sections of a "sections" list, in order.
  std::vector<Section> sections(const std::vector<JSONDictionary>& from, const ThemeInfo& themeInfo) const;
  /// One section; an element whose "is_approval" is the text "true" is an approval section.
  Section section(const JSONDictionary& from, const ThemeInfo& themeInfo) const;
  /// The approval section: link name "Approval_Tasks" when it has none, never hidden, asset icon.
  Section approvalSection(const JSONDictionary& from, const ThemeInfo& themeInfo) const;
  std::vector<Component> components(const std::vector<JSONDictionary>& from, const ThemeInfo& themeInfo) const;
  /// One component: "type", "link_name" and "display_name" are required.
  Component component(const JSONDictionary& from, const ThemeInfo& themeInfo) const;
  /// One approval list: "Pending" and "Completed" (exactly) are the two kinds, anything else
  /// `unknown`.
  Component approvalComponent(const JSONDictionary& from, const ThemeInfo& themeInfo) const;
  /// "icon_class" text, else an "icon" code point with an "icon_type", else the asset icon.
  static ComponentIcon componentIcon(const JSONDictionary& from);
  /// The "language" object; a missing or unusable "type" gives the app's default language.
  Language languageInfo(const JSONDictionary& from) const;
  /// The "value" list of a language object (a list of objects): the elements with a text "name"
  /// and a Boolean "isRTL".
  static std::vector<Language::LanguageInfo> languageInfo(const std::vector<JSONDictionary>& from);
  /// The "theme" object.
  static ThemeInfo theme(const JSONDictionary& from);
  /// The "font_details" object of a theme.
  static FontDetails fontDetail(const JSONDictionary& from);
  /// Whether the app shows one component alone: exactly one visible section holding exactly one
  /// visible component, a language that is not the user's choice and no connection reference.
  static bool isOneComponentLayout(const std::vector<Section>& for_, const Language& language,
                                   bool isConnectionReferenced);

  JSONDictionary sectionDict;
  Application application;
  std::optional<EnvironmentInfo> environmentInfo;

 private:
  struct ComponentFields;
  static ComponentFields componentFields(const JSONDictionary& from);
  void appendComponent(std::vector<Component>& to, ComponentFields fields, const ThemeInfo& themeInfo) const;

  /// The given app, shared by every component read.
  std::shared_ptr<const ApplicationProtocol> componentApplication_;
};

}  // namespace omcore
