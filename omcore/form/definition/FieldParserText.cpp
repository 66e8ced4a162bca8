/*
 * Turns the JSON of text, numeric, date and time entries into typed fields, along with their
 * scanner, camera and editor settings. Callers pass an already parsed FieldBase, whose fieldType
 * picks the class; the single-line, multi-line and date methods throw a field parsing error for a
 * kind they do not handle. Starting texts share one route: the initial or value text is looked up,
 * an absent one becomes empty, and the result is wrapped as a TextFieldValue. The date and time
 * methods also copy the parser's own dateTimeFormatProperties, so these must be set before
 * parsing.
 */
#include <utility>

#include "omcore/form/definition/FieldParser.h"
#include "omcore/form/internal/FieldParserReading.h"

// Text, number, date and time entries, and the scanner, camera and editor settings they share.

namespace omcore {

namespace {

// A missing code and a code without a matching format both give the default, so an odd
// number_format does not fail the field. Code 7, for example, reads as default_.
NumberFormatType fieldParserNumberFormat(const JSONDictionary& dictionary) {
  const auto code = dictionary.integerAcceptingBooleanOrText("number_format");
  if (!code) return NumberFormatType::default_;
  return numberFormatTypeFromRawValue(*code).value_or(NumberFormatType::default_);
}

// Keeps empty pieces: "1,,3" gives "1", "" and "3", and an empty text gives one empty piece rather
// than none. The caller has to drop what it cannot use.
std::vector<std::string> fieldParserSplit(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    if (end == std::string::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

UserInputProperties FieldParser::parseUserInputProperties(const JSONDictionary& dictionary) {
  UserInputProperties properties;
  const std::optional<JSONDictionary> userInput = dictionary.object("user_input");
  if (userInput) {
    // The meta marks a scanner by sending the flag at all, whatever its value.
    const bool bar = userInput->boolAcceptingNumberOrText("is_bar_code").has_value();
    // A text that cannot be read as a boolean, such as "yes", gives no value and so counts as a
    // flag that was not sent.
    const bool qr = userInput->boolAcceptingNumberOrText("is_qr_code").has_value();
    properties.codeScannerType = bar && qr ? CodeScannerType::qrBar
                                 : bar     ? CodeScannerType::bar
                                 : qr      ? CodeScannerType::qr
                                           : CodeScannerType::none;
    properties.disableManualInput = userInput->boolAcceptingNumberOrText("disable_manual").value_or(false);
  }
  // Runs even without user_input: the empty dictionary has no camera_properties, so the defaults
  // of CameraProperties come back.
  properties.cameraProperties = parseCameraProperties(userInput.value_or(JSONDictionary()));
  return properties;
}

CameraProperties FieldParser::parseCameraProperties(const JSONDictionary& dictionary) {
  CameraProperties camera;
  const std::optional<JSONDictionary> properties = dictionary.object("camera_properties");
  if (!properties) return camera;
  const auto flag = [&](std::string_view key) { return properties->boolAcceptingNumberOrText(key).value_or(false); };
  camera.timer = flag("timer");
  camera.submitAfterScan = flag("submit_after_scan");
  camera.showGallery = flag("show_gallery");
  camera.showOnLoad = flag("show_on_load");
  // A missing default_camera is an empty optional, which does not equal 2, so it selects the
  // primary camera just as 1 does.
  camera.defaultCamera = properties->integerAcceptingBooleanOrText("default_camera") == 2 ? CameraPosition::secondary
                                                                                          : CameraPosition::primary;
  camera.previewDuration = properties->integerAcceptingBooleanOrText("preview_duration").value_or(0);
  camera.switchCamera = flag("switch_camera");
  camera.hasPreviewTimer = flag("preview_timer");
  camera.hasPreview = flag("is_preview");
  return camera;
}

// Reads the settings shared by the six kinds once, then builds the class that fieldType names. The
// decimal length is read for all of them but stored only in the numeric ones.
Field FieldParser::parseSingleLineField(const FieldBase& fieldBase, const UserInputProperties& userInputProperties,
                                        const JSONDictionary& dictionary) {
  const std::int64_t maximumCharacters = dictionary.integerAcceptingBooleanOrText("max_char").value_or(255);
  const TextFieldValue fieldValue = detail::fieldStartingTextValue(detail::fieldInitialOrValueText(dictionary).value_or(""));
  const std::int64_t decimalLength = dictionary.integerAcceptingBooleanOrText("decimal_length").value_or(0);
  // Works through the common base SingleLineFieldProtocol. A new kind gets its scanner settings,
  // length limit and starting text only if its class derives from that base and its case calls
  // this.
  const auto fill = [&](SingleLineFieldProtocol& field) {
    field.userInputProperties = userInputProperties;
    field.maximumCharacters = maximumCharacters;
    field.fieldValue = fieldValue;
  };
  switch (fieldBase.fieldType) {
    case FieldType::singleLine: {
      SingleLineField field(fieldBase);
      fill(field);
      return field;
    }
    case FieldType::email: {
      EmailField field(fieldBase);
      fill(field);
      return field;
    }
    case FieldType::number: {
      NumberField field(fieldBase);
      fill(field);
      field.numberFormat = fieldParserNumberFormat(dictionary);
      field.decimalLength = decimalLength;
      return field;
    }
    case FieldType::decimal: {
      DecimalField field(fieldBase);
      fill(field);
      field.numberFormat = fieldParserNumberFormat(dictionary);
      field.decimalLength = decimalLength;
      return field;
    }
    case FieldType::percentage: {
      PercentField field(fieldBase);
      fill(field);
      field.decimalLength = decimalLength;
      return field;
    }
    case FieldType::currency: {
      CurrencyField field(fieldBase);
      fill(field);
      field.decimalLength = decimalLength;
      // Unlike the optional settings around them, these currency keys are required: a missing
      // currency_name, for example, throws valueNotFound and no field is returned.
      field.currencyType = dictionary.intValue("currency_type");
      field.currencyDisplayText = dictionary.stringValue("currency_display");
      field.currencySymbol = dictionary.stringValue("currency_symbol");
      field.currencyName = dictionary.stringValue("currency_name");
      field.numberFormat = fieldParserNumberFormat(dictionary);
      return field;
    }
    default:
      detail::throwFieldParsingError(detail::kErrorWhileParsingField);
  }
}

Field FieldParser::parseMutiLineField(const FieldBase& fieldBase, const UserInputProperties& userInputProperties,
                                      const JSONDictionary& dictionary) {
  const TextFieldValue fieldValue = detail::fieldStartingTextValue(detail::fieldInitialOrValueText(dictionary).value_or(""));
  if (fieldBase.fieldType == FieldType::multiLine) {
    MultiLineField field(fieldBase);
    field.userInputProperties = userInputProperties;
    field.fieldValue = fieldValue;
    return field;
  }
  if (fieldBase.fieldType == FieldType::richText) {
    RichTextField field(fieldBase);
    field.userInputProperties = userInputProperties;
    field.fieldValue = fieldValue;
    field.editorProperties = parseRichTextEditorProperties(dictionary);
    return field;
  }
  detail::throwFieldParsingError(detail::kErrorWhileParsingField);
}

// Entries that cannot be matched are dropped one at a time, so an unknown tool or font size leaves
// the others in place.
RichTextEditorProperties FieldParser::parseRichTextEditorProperties(const JSONDictionary& dictionary) {
  RichTextEditorProperties properties;
  // Expects a list of lists and flattens it in order: [["bold"], ["link"]] gives bold, then link,
  // and the grouping is lost. A flat ["bold"] has the wrong shape and gives no tools.
  if (auto groups = dictionary.array<std::vector<std::string>>("tools")) {
    for (const auto& group : *groups) {
      for (const std::string& name : group) {
        if (auto tool = richTextToolFromRawValue(name)) properties.tools.push_back(*tool);
      }
    }
  }
  if (auto sizes = dictionary.array<JSONDictionary>("font_size")) {
    for (const JSONDictionary& size : *sizes) {
      const auto htm = size.textAcceptingNumber("htm");
      if (!htm) continue;
      if (auto fontSize = richTextFontSizeFromRawValue(*htm)) properties.fontSizes.push_back(*fontSize);
    }
  }
  if (auto families = dictionary.array<JSONDictionary>("font_family")) {
    for (const JSONDictionary& family : *families) {
      auto htm = family.textAcceptingNumber("htm");
      auto ff = family.textAcceptingNumber("ff");
      // A family needs both texts; with only one of them it is left out. The moves are fine
      // because both optionals are local to this pass of the loop.
      if (htm && ff) properties.fontFamilies.push_back(RichTextFontFamily{std::move(*htm), std::move(*ff)});
    }
  }
  return properties;
}

Field FieldParser::parseDateField(const FieldBase& fieldBase, const JSONDictionary& dictionary) const {
  const TextFieldValue fieldValue = detail::fieldStartingTextValue(detail::fieldInitialOrValueText(dictionary).value_or(""));
  const std::optional<std::string> allowedDaysText = detail::fieldTextForm(dictionary, "allowed_days");
  // A missing allowed_days allows all seven days, but an empty text allows none: the split then
  // gives one empty piece, which convertToWeeks skips.
  const std::vector<WeekDay> allowedDays = convertToWeeks(
      allowedDaysText ? fieldParserSplit(*allowedDaysText, ',') : std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6"});
  if (fieldBase.fieldType == FieldType::dateTime) {
    DateTimeField field(fieldBase);
    field.allowedDays = allowedDays;
    field.dateTimeFormatProperties = dateTimeFormatProperties;
    field.fieldValue = fieldValue;
    // The fallback shows seconds here, while parseTimeField falls back to "hh:mm".
    field.timeDisplayOption = detail::fieldTextForm(dictionary, "time_display_options").value_or("hh:mm:ss");
    field.minuteInterval = dictionary.integerAcceptingBooleanOrText("mins_display_interval").value_or(1);
    field.allowedHours = parseAllowedHours(dictionary);
    return field;
  }
  if (fieldBase.fieldType == FieldType::date) {
    DateField field(fieldBase);
    field.allowedDays = allowedDays;
    field.dateTimeFormatProperties = dateTimeFormatProperties;
    field.fieldValue = fieldValue;
    return field;
  }
  detail::throwFieldParsingError(detail::kErrorWhileParsingField);
}

Field FieldParser::parseTimeField(const FieldBase& fieldBase, const JSONDictionary& dictionary) const {
  TimeField field(fieldBase, dateTimeFormatProperties);
  field.fieldValue = detail::fieldStartingTextValue(detail::fieldInitialOrValueText(dictionary).value_or(""));
  field.timeDisplayOption = detail::fieldTextForm(dictionary, "time_display_options").value_or("hh:mm");
  field.minuteInterval = dictionary.integerAcceptingBooleanOrText("mins_display_interval").value_or(1);
  field.allowedHours = parseAllowedHours(dictionary);
  return field;
}

// Pieces that name no weekday are skipped, while order and duplicates stay: "0", "7", "x", "0"
// gives Sunday twice. Blanks are not trimmed, so " 3" is skipped as well.
std::vector<WeekDay> FieldParser::convertToWeeks(const std::vector<std::string>& daysString) {
  std::vector<WeekDay> days;
  for (const std::string& text : daysString) {
    if (text.empty()) continue;
    std::size_t i = (text[0] == '+' || text[0] == '-') ? 1 : 0;
    // A lone sign has no digits and would make stoll throw. The limit of 18 digits keeps the
    // number inside 64 bits, since the largest such number stays below the maximum of about
    // 9.22e18.
    if (i == text.size() || text.size() - i > 18) continue;
    bool digitsOnly = true;
    for (std::size_t j = i; j < text.size(); ++j) digitsOnly = digitsOnly && text[j] >= '0' && text[j] <= '9';
    if (!digitsOnly) continue;
    const std::int64_t number = std::stoll(text);
    if (auto day = weekDayFromRawValue(number)) days.push_back(*day);
  }
  return days;
}

// Takes the hours from the first list entry and ignores later ones. A missing or empty list, or a
// first entry without "from" or "to", means no restriction object at all. The two texts are kept
// as sent.
std::optional<AllowedHours> FieldParser::parseAllowedHours(const JSONDictionary& dictionary) {
  const auto hours = dictionary.array<std::map<std::string, std::string>>("allowed_hours");
  if (!hours || hours->empty()) return std::nullopt;
  const auto& first = hours->front();
  const auto from = first.find("from");
  const auto to = first.find("to");
  if (from == first.end() || to == first.end()) return std::nullopt;
  return AllowedHours{from->second, to->second};
}

}  // namespace omcore
