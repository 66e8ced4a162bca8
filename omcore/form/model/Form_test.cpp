/*
 * Tests a form as a value: finding fields through its link-name index, replacing them, following
 * dependent lookups and rules, and deciding offline capability, with geofence checks alongside.
 * Small builders make email, address, dropdown and subform fields, which the tests put into a form
 * and then look up by name, position or access path. Several tests copy a form, change one of the
 * two and check that the other kept its content while untouched parts still share storage. Only
 * the offline test needs a fixture, because its answer also depends on a stored default.
 */
#include "omcore/form/model/Form.h"

#include <gtest/gtest.h>

#include <regex>

#include "omcore/app/Application.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/form/model/SectionField.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "testing/FilesTest.h"

namespace omcore {
namespace {

// The concrete email field turns into the general Field on return. Without a text the value is an
// empty text rather than an absent one, which is why reading such a field answers
// textFieldValue("") and not noValueFound.
Field emailFieldNamed(const std::string& linkName, const std::string& text = "") {
  EmailField field(FieldBase{.fieldType = FieldType::email, .linkName = linkName});
  field.fieldValue = TextFieldValue(text);
  return field;
}

// Appends one text sub-field per name, in the given order and with nothing but its link name set,
// since the lookups tested here go by name.
Field addressFieldWithParts(const std::string& linkName, const std::vector<std::string>& parts) {
  AddressField field(FieldBase{.fieldType = FieldType::address, .linkName = linkName});
  for (const std::string& part : parts) {
    TextSubField sub;
    sub.linkName = part;
    field.subFields.emplace_back(sub);
  }
  return field;
}

// Keeps order and repeats, so comparing the result with a literal list also checks the order in
// which the form answers.
std::vector<std::string> linkNamesOfFields(const std::vector<Field>& fields) {
  std::vector<std::string> names;
  for (const Field& field : fields) names.push_back(field->linkName());
  return names;
}

TEST(FormFieldAccess, FindsTopLevelFieldsThroughTheIndex) {
  const Form form("acme", "crm", "Lead", {emailFieldNamed("Email"), addressFieldWithParts("Address", {"city"})});
  EXPECT_EQ(form.linkName(), "Lead");
  ASSERT_TRUE(form.getField("Email"));
  EXPECT_EQ(form.getField("Email")->kind(), FieldKind::email);
  // Positions count from zero, so the second field is at 1.
  EXPECT_EQ(form.getIndex("Address"), 1);
  EXPECT_EQ(form.getField("city"), std::nullopt);  // a sub-field is not a top-level field
  // Link names are case-sensitive: "email" does not find "Email". A form without fields answers
  // nullopt to the same questions instead of failing.
  EXPECT_EQ(form.getField("email"), std::nullopt);
  EXPECT_EQ(Form().getField("Email"), std::nullopt);
  EXPECT_EQ(Form().getIndex("Email"), std::nullopt);
}

TEST(FormFieldAccess, CanonicallyEquivalentLinkNamesFindTheSameField) {
  // C3 A9 is é as one code point, while e followed by CC 81 is the letter plus a combining accent.
  // The bytes differ but Unicode treats the two as canonically equivalent, so a key compared byte
  // by byte would miss. The first check stores the composed spelling and asks with the decomposed
  // one; the second swaps them and searches sub-field names instead of the index.
  const Form form("acme", "crm", "Lead", {emailFieldNamed("caf\xC3\xA9")});
  EXPECT_EQ(form.getIndex("cafe\xCC\x81"), 0);
  const Form decomposed("acme", "crm", "Lead", {addressFieldWithParts("A", {"cafe\xCC\x81"})});
  ASSERT_TRUE(decomposed.getCompositeField(std::string_view("caf\xC3\xA9")));
}

TEST(FormFieldAccess, SetFieldReplacesByLinkNameOnly) {
  Form form("acme", "crm", "Lead", {emailFieldNamed("Email", "a@x"), emailFieldNamed("Other")});
  const Form before = form;
  form.setField(emailFieldNamed("Email", "b@x"));
  EXPECT_EQ(form.getField("Email")->typeCast<EmailField>()->fieldValue.value(), "b@x");
  EXPECT_EQ(before.getField("Email")->typeCast<EmailField>()->fieldValue.value(), "a@x");
  // A name the form does not hold is ignored, not appended: the size stays 2 and the index gains
  // no entry.
  form.setField(emailFieldNamed("Unknown"));
  EXPECT_EQ(form.fields().size(), 2u);
  EXPECT_EQ(form.getField("Unknown"), std::nullopt);
  // The field that was not replaced is still the same storage in both forms, so replacing one
  // field does not clone its neighbours.
  EXPECT_TRUE(form.fields()[1].sharesStorageWith(before.fields()[1]));
}

TEST(FormFieldAccess, SetFieldAtAPositionPointsItsLinkNameThere) {
  Form form("acme", "crm", "Lead", {emailFieldNamed("a"), emailFieldNamed("b")});
  // Position 1 held "b". Afterwards both "b" and "c" lead to 1, and since the field stored there
  // is "c", asking for "b" returns a field whose own link name differs from the name asked for.
  form.setField(emailFieldNamed("c"), 1);
  EXPECT_EQ(form.getIndex("c"), 1);
  EXPECT_EQ(form.getIndex("b"), 1);  // the replaced name still points there
  EXPECT_EQ((*form.getField("b"))->linkName(), "c");
  // These are the first position past the end, a negative one, and 2^40, whose low 32 bits are
  // zero: cut down to 32 bits it would pass for position 0 and overwrite the first field. Each
  // must leave both the fields and the index alone.
  for (std::int64_t outside : {std::int64_t{2}, std::int64_t{-1}, std::int64_t{1} << 40}) {
    Form copy = form;
    copy.setField(emailFieldNamed("d"), outside);
    EXPECT_EQ(copy.getIndex("d"), std::nullopt);
    EXPECT_EQ(copy.fields().size(), 2u);
  }
}

TEST(FormFieldAccess, ReplaceRebuildsTheIndexWithTheLaterPositionOfARepeatedName) {
  Form form;
  form.replace({emailFieldNamed("x"), emailFieldNamed("dup", "first"), emailFieldNamed("y"), emailFieldNamed("z"),
                emailFieldNamed("dup", "second")});
  // "dup" sits at positions 1 and 4 and the later one wins, for the position as well as for the
  // field returned. Five fields with four distinct names therefore give four index entries.
  EXPECT_EQ(form.getIndex("dup"), 4);
  EXPECT_EQ(form.getField("dup")->typeCast<EmailField>()->fieldValue.value(), "second");
  EXPECT_EQ(form.fieldsIndex().size(), 4u);
}

TEST(FormFieldAccess, ListsCompositeAndMediaFieldsInOrder) {
  const Form form("acme", "crm", "Lead",
                  {addressFieldWithParts("Home", {"city", "zip"}), emailFieldNamed("Email"),
                   addressFieldWithParts("Work", {"city2", "zip"}), SectionField()});
  EXPECT_EQ(linkNamesOfFields(form.getCompositeField()), (std::vector<std::string>{"Home", "Work"}));
  // Both addresses have a "zip" part, and the first in field order wins, unlike the index, where
  // the later of two equal names does. "city2" occurs only in Work, so the search has to go on
  // past Home.
  EXPECT_EQ((*form.getCompositeField(std::string_view("zip")))->linkName(), "Home");
  EXPECT_EQ((*form.getCompositeField(std::string_view("city2")))->linkName(), "Work");
  // The name given here is that of a part, so a top-level field without parts is not found by its
  // own name.
  EXPECT_EQ(form.getCompositeField(std::string_view("Email")), std::nullopt);
  EXPECT_TRUE(form.getMediaFields().empty());
}

// The identifier is fixed when a form is created and travels with its copies, so it tells
// separately made forms apart but not a copy from its source. The pattern is the usual 8-4-4-4-12
// layout of a UUID in uppercase, and regex_match demands that the whole text fits it.
TEST(FormIdentity, CopiesShareTheUniqueIDAndNewFormsDiffer) {
  const Form form;
  const Form copy = form;
  EXPECT_EQ(copy.getUniqueID(), form.getUniqueID());
  EXPECT_NE(Form().getUniqueID(), form.getUniqueID());
  EXPECT_TRUE(std::regex_match(form.getUniqueID(),
                               std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")));
}

// The filter fields are the link names this dropdown depends on; the dependent-lookup test expects
// the dropdown back when it asks about one of them.
Field formTestDropdown(const std::string& linkName, std::vector<std::string> filterFields) {
  DropdownField field(FieldBase{.fieldType = FieldType::dropdown, .linkName = linkName});
  field.filterFields = std::move(filterFields);
  return field;
}

// The templates describe the fields of a row, and no row is added here. Paths with entry ids such
// as "r7" still get answers, so those rest on the templates alone.
Field formTestSubForm(const std::string& linkName, std::vector<Field> templates) {
  SubFormField field(FieldBase{.fieldType = FieldType::subForm, .linkName = linkName});
  field.fields = std::move(templates);
  return field;
}

// Turns each path into text so that a failed comparison is readable: a top-level path becomes
// "State", a path into a subform row "Items|r7|RowState". The entry id and inner field name are
// read only for the second kind.
std::vector<std::string> formTestPathTexts(const std::vector<FieldAccessPath>& paths) {
  std::vector<std::string> texts;
  for (const FieldAccessPath& path : paths) {
    texts.push_back(path.kind() == FieldAccessPath::Case::field
                        ? path.linkName()
                        : path.linkName() + "|" + path.entryId() + "|" + path.fieldLinkName());
  }
  return texts;
}

TEST(FormFieldAccess, GetFieldAndIndexGivesTopLevelFieldsWithTheirPositions) {
  const Form form("acme", "crm", "Lead",
                  {emailFieldNamed("Email"), addressFieldWithParts("Home", {"city"}),
                   formTestSubForm("Items", {emailFieldNamed("Email"), emailFieldNamed("Note")})});
  struct Case {
    FieldAccessPath path;
    std::optional<std::int64_t> index;
  };
  // A composite path is resolved by its field name alone, so an unknown part of Home still gives
  // position 1. The last path names "Email" first, which is also the field at position 0, but
  // there it means a field inside the subform "Items", so nothing is found.
  const std::vector<Case> cases = {
      {FieldAccessPath::field("Email"), 0},
      {FieldAccessPath::compositeField("Home", "no_such_part"), 1},
      {FieldAccessPath::field("Items"), 2},
      {FieldAccessPath::field("Missing"), std::nullopt},
      // A template field has no top-level position, even when a top-level field shares its name.
      {FieldAccessPath::subFormField("Items", "row1", "Email"), std::nullopt},
      {FieldAccessPath::subFormField("Items", "row1", "Note"), std::nullopt},
      {FieldAccessPath::subFormCompositeField("Email", "Items", "row1", "city"), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto found = form.getFieldAndIndex(c.path);
    // ASSERT leaves the test on a mismatch, so below this line a found result guarantees that the
    // expected index is set too.
    ASSERT_EQ(found.has_value(), c.index.has_value()) << c.path.linkName();
    if (found) {
      EXPECT_EQ(found->index, *c.index);
      // The field handed out must be the form's own storage, not an equal field built for the
      // answer.
      EXPECT_TRUE(found->field.sharesStorageWith(form.fields()[static_cast<std::size_t>(*c.index)]));
    }
  }
}

TEST(FormFieldAccess, GetValueReadsTheFieldAtAPositionAndNothingOutside) {
  const Form form("acme", "crm", "Lead", {emailFieldNamed("a", "x@y"), emailFieldNamed("b")});
  // An existing field without input and a position without a field are different answers: the
  // first is an empty text, the second noValueFound. Values of different cases never compare
  // equal, so neither can stand in for the other here.
  EXPECT_EQ(form.getValue(0), InputValues::textFieldValue("x@y"));
  EXPECT_EQ(form.getValue(1), InputValues::textFieldValue(""));
  for (std::int64_t outside : {std::int64_t{2}, std::int64_t{-1}}) {
    EXPECT_EQ(form.getValue(outside), InputValues::noValueFound()) << outside;
  }
}

// A top-level path must bring up only top-level dropdowns, and a path into a subform only the
// templates of that subform, although "Country" exists on both levels. The entry id of the
// question is carried into each answer, so a change in row r7 points at lookups of row r7.
TEST(FormFieldAccess, DependentLookupsAreFoundOnTheSameLevelOnly) {
  const Form form(
      "acme", "crm", "Lead",
      {emailFieldNamed("Country"), formTestDropdown("State", {"Country"}), formTestDropdown("Any", {}),
       addressFieldWithParts("Home", {"city"}), formTestDropdown("ByPart", {"city"}),
       formTestDropdown("ByHome", {"Home", "Country"}),
       formTestSubForm("Items", {emailFieldNamed("Country"), formTestDropdown("RowState", {"Country"}),
                                 formTestDropdown("RowOther", {"Other"}), formTestDropdown("RowCity", {"Country"})}),
       emailFieldNamed("Plain")});
  struct Case {
    FieldAccessPath path;
    std::vector<std::string> found;
  };
  // Country is listed by State and ByHome, which come back in field order; "Any" lists nothing and
  // never appears. Filter names are compared as text, so "city" finds ByPart although no top-level
  // field has that name. In the subform RowOther is left out because it waits for "Other".
  const std::vector<Case> cases = {
      {FieldAccessPath::field("Country"), {"State", "ByHome"}},
      {FieldAccessPath::compositeField("Home", "city"), {"ByHome"}},  // the field's own name, not the part's
      {FieldAccessPath::field("city"), {"ByPart"}},
      {FieldAccessPath::subFormField("Items", "r7", "Country"), {"Items|r7|RowState", "Items|r7|RowCity"}},
      {FieldAccessPath::subFormCompositeField("Country", "Items", "r8", "x"), {"Items|r8|RowState", "Items|r8|RowCity"}},
      {FieldAccessPath::subFormField("Plain", "r1", "Country"), {}},  // not a subform
      {FieldAccessPath::subFormField("Missing", "r1", "Country"), {}},
      {FieldAccessPath::field("Nothing"), {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formTestPathTexts(form.getLookupFieldAccessPath(c.path)), c.found) << c.path.linkName();
  }
  EXPECT_TRUE(Form().getLookupFieldAccessPath(FieldAccessPath::field("Country")).empty());
}

TEST(FormRulesAndMaps, HasRuleNeedsTaskFieldsUnderExactlyThePath) {
  Form form("acme", "crm", "Lead", {emailFieldNamed("a")});
  EXPECT_FALSE(form.hasRule(FieldAccessPath::field("a")));
  FormRules rules;
  // The first list of the container holds the task fields, and it alone is filled here, so an
  // entry counts as a rule through it. "c" has an entry with empty lists and is refused, while
  // rules().size() still counts it, giving 3.
  rules[FieldAccessPath::field("a")] = RuleContainer{{FieldAccessPath::field("b")}, {}, {}};
  rules[FieldAccessPath::field("c")] = RuleContainer{};  // rules without task fields
  rules[FieldAccessPath::compositeField("d", "x")] = RuleContainer{{FieldAccessPath::field("e")}, {}, {}};
  const Form before = form;
  form.setRules(rules);
  form.setHasRule(true);
  EXPECT_TRUE(form.hasRule(FieldAccessPath::field("a")));
  EXPECT_FALSE(form.hasRule(FieldAccessPath::field("c")));
  // "d" and the part "x" of "d" are separate keys: a rule on the part does not count for the whole
  // field.
  EXPECT_FALSE(form.hasRule(FieldAccessPath::field("d")));
  EXPECT_TRUE(form.hasRule(FieldAccessPath::compositeField("d", "x")));
  EXPECT_TRUE(form.hasRule());
  EXPECT_FALSE(before.hasRule());
  EXPECT_TRUE(before.rules().empty());
  EXPECT_EQ(form.rules().size(), 3u);
}

TEST(FormRulesAndMaps, CopiesShareTheMapsUntilOneIsReplaced) {
  Form form("acme", "crm", "Lead", {emailFieldNamed("a")});
  form.setQuvaFieldDictionary({{FieldAccessPath::field("ai"), {FieldAccessPath::field("a")}}});
  form.setCustomQuvaInformationDict(Form::CustomQuvaInformation{});
  Form copy = form;
  // Comparing addresses rather than contents shows that copying the form did not duplicate the
  // dictionary. Setting a new one on the copy must then leave the original with its single entry.
  EXPECT_EQ(&copy.quvaFieldDictionary(), &form.quvaFieldDictionary());
  EXPECT_EQ(copy.customQuvaInformationDict(), form.customQuvaInformationDict());
  copy.setQuvaFieldDictionary({});
  EXPECT_TRUE(copy.quvaFieldDictionary().empty());
  EXPECT_EQ(form.quvaFieldDictionary().size(), 1u);
  // nullopt removes the information from the copy only. The getter answers with a pointer, so
  // "never set" and "removed" both read as nullptr, while a default-made value still reads as
  // present.
  copy.setCustomQuvaInformationDict(std::nullopt);
  EXPECT_EQ(copy.customQuvaInformationDict(), nullptr);
  EXPECT_NE(form.customQuvaInformationDict(), nullptr);
  EXPECT_EQ(Form().customQuvaInformationDict(), nullptr);
}

// The component gathers names from different places: three from the constructor, the display name
// and environment from the settings, and the app's display name from a member that is set before
// component() is called. The type and the notification flag can also be asked of the class without
// a form.
TEST(FormComponentDescriptor, AnswersWithTheFormsNamesAsTypeForm) {
  FormSettings settings;
  settings.displayName = "Lead form";
  settings.environmentInfo = EnvironmentInfo{Environment::stage, std::string("42")};
  Form form("acme", "crm", "Lead", {}, settings);
  form.appDisplayname = "CRM";
  const FormComponent component = form.component();
  EXPECT_EQ(component.workSpaceName(), "acme");
  EXPECT_EQ(component.appLinkName(), "crm");
  EXPECT_EQ(component.linkName(), "Lead");
  EXPECT_EQ(component.appDisplayname(), "CRM");
  EXPECT_EQ(component.displayName(), "Lead form");
  EXPECT_EQ(component.type(), ComponentType::form);
  EXPECT_FALSE(component.notificationEnabled());
  EXPECT_EQ(component.environmentInfo(), settings.environmentInfo);
  EXPECT_EQ(Form::type(), ComponentType::form);
  EXPECT_FALSE(Form::notificationEnabled());
}

// FilesTest supplies defaults(), the store into which the test writes the flag that marks the app
// as kept offline.
class FormOffline : public testing::FilesTest {
 protected:
  static Form offlineForm(std::vector<Field> fields, FormSettings settings = {}) {
    return Form("acme", "crm", "Lead", std::move(fields), std::move(settings));
  }
};

TEST_F(FormOffline, NeedsAnOfflineAppAndNoOnLoadStatelessCustomButtonOrIncapableField) {
  const Button submit(1, "Submit", 1, ButtonType::submit, "submit", false, false, false);
  const Button custom(2, "Check", 2, ButtonType::button, "check", false, false, true);
  Form plain = offlineForm({emailFieldNamed("a")});
  // Submit, reset, cancel and save-as-draft buttons do not stand in the way of offline use; only
  // the type ButtonType::button does, as the refused cases show. The same form is asked before and
  // after the flag is set, so the flag alone explains the changed answer.
  plain.buttons = {submit, Button(3, "Reset", 3, ButtonType::reset, "reset", false, false, false),
                   Button(4, "Cancel", 4, ButtonType::cancel, "cancel", false, false, false),
                   Button(5, "", 5, ButtonType::saveAsDraft, "save_as_drafts", false, false, true)};
  EXPECT_FALSE(plain.isOfflineCapable());  // the app is not kept offline yet
  defaults().set(ApplicationProtocol::offlineFlagKey("crm", "acme"), PropertyValue(true));
  EXPECT_TRUE(plain.isOfflineCapable());
  EXPECT_TRUE(offlineForm({}).isOfflineCapable());

  Form withCustomButton = plain;
  withCustomButton.buttons.push_back(custom);
  Form stateless = plain;
  stateless.isStateless = true;
  FormSettings onLoad;
  onLoad.hasOnLoad = true;
  EmailField scripted(FieldBase{.fieldType = FieldType::email, .linkName = "s", .onUserInputExists = true});
  // The app's flag is already on, and each form adds one obstacle to an otherwise acceptable
  // setup, so a refusal can be traced to the trait named beside it.
  const std::vector<std::pair<Form, std::string>> refused = {
      {withCustomButton, "custom button"},
      {stateless, "stateless"},
      {offlineForm({emailFieldNamed("a")}, onLoad), "on-load script"},
      {offlineForm({emailFieldNamed("a"), scripted}), "field with a script"},
      {offlineForm({CRMField(FieldBase{.fieldType = FieldType::crm, .linkName = "c"})}), "CRM field"},
  };
  for (const auto& [form, why] : refused) EXPECT_FALSE(form.isOfflineCapable()) << why;
}

TEST(FormGeoFence, UnitsAndTheEdgeOfTheCircle) {
  Location centre;
  centre.latitude = 52.52;
  centre.longitude = 13.405;
  // Moving along a meridian changes only the latitude, and there the distance grows evenly with
  // the angle: 1499 metres are about 0.01348 degrees. A step in longitude would also depend on the
  // latitude of the centre.
  auto north = [&](double metres) {
    Location location = centre;
    location.latitude += metres / 111195.0802335329;  // metres per degree of a meridian
    return location;
  };
  struct Case {
    std::string unit;
    double radius;
    double metres;
    bool inside;
  };
  // Pairs just inside and just outside pin the conversion: 1.5 km lies between 1499 and 1501
  // metres, and one mile, 1609.344 metres, between 1609 and 1610. The unit "m" with radius 1
  // accepts 1609 metres, so it is read as miles, whereas "meters", "Metres" and an empty unit mean
  // metres. Case does not matter.
  const std::vector<Case> cases = {
      {"KM", 1.5, 1499.0, true},        {"km", 1.5, 1501.0, false},     {"Kilometers", 2, 1999, true},
      {"Miles", 1, 1609.0, true},       {"miles", 1, 1610.0, false},    {"m", 1, 1609.0, true},
      {"meters", 1500, 1499.0, true},   {"meters", 1500, 1501.0, false}, {"Metres", 10, 9.0, true},
      {"", 1500, 1499.0, true},         {"ft", 1500, 1501.0, false},    {"", 0, 0, true},
  };
  for (const auto& c : cases) {
    const GeoFence fence(centre.latitude, centre.longitude, c.radius, c.unit, "outside");
    EXPECT_EQ(fence.checkLocationLiesInFence(north(c.metres)), c.inside) << c.unit << " " << c.metres;
  }
  // A location exactly on the circle lies inside, in every unit.
  const Location edge = north(1234.5);
  // The radius is taken from the measured distance, not from 1234.5, because rounding in the
  // shifted latitude could put the point a hair beyond the nominal circle.
  const double metres = centre.distance(edge);
  for (const auto& [unit, radius] : std::vector<std::pair<std::string, double>>{
           {"KM", metres / 1000.0}, {"Miles", metres / 1609.344}, {"metres", metres}}) {
    EXPECT_TRUE(GeoFence(centre.latitude, centre.longitude, radius, unit, "").checkLocationLiesInFence(edge)) << unit;
  }
}

TEST(FormValue, ReadWriteMembersChangeOnlyTheCopyAndSettingsAreShared) {
  FormSettings settings;
  settings.timeZone = "Europe/Berlin";
  settings.layoutType = FormLayoutType::leftRight;
  const Form form("acme", "crm", "Lead", {emailFieldNamed("a")}, settings);
  Form copy = form;
  copy.successMessage = "Done";
  copy.alertMessages.push_back("Careful");
  copy.draftInfo = DraftInfo(true, true, std::string("d1"));
  EXPECT_TRUE(form.successMessage.empty());
  EXPECT_TRUE(form.alertMessages.empty());
  EXPECT_EQ(form.draftInfo, DraftInfo());
  // Equal addresses prove that the copy did not duplicate its settings, whereas the messages and
  // draft info changed above belong to each copy alone.
  EXPECT_EQ(&copy.settings(), &form.settings());
  EXPECT_EQ(copy.timeZone(), "Europe/Berlin");
  EXPECT_EQ(copy.layoutType(), FormLayoutType::leftRight);
  EXPECT_TRUE(form.shouldFocusFirstField);
  // Right is the layout of a form made without settings, which shows that leftRight above really
  // came from the settings passed in.
  EXPECT_EQ(Form().layoutType(), FormLayoutType::right);
  EXPECT_EQ(copy.draftInfo.draftId(), "d1");
}

}  // namespace
}  // namespace omcore
