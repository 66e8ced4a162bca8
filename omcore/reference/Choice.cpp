/*
 * Builds choices by two routes: texts read from server data have their character references
 * decoded, while undecoded and the stored form take texts exactly as given. encodedJSON and
 * fromEncodedJSON are a pair, and reading back skips decoding so that a stored literal "&lt;" does
 * not turn into "<". Equality and valueFor compare by canonical equivalence rather than byte by
 * byte, and valueFor also ignores case.
 */
#include "omcore/reference/Choice.h"

#include <nlohmann/json.hpp>

#include "omcore/core/JSONDictionary.h"
#include "omcore/core/ParsingError.h"
#include "omcore/core/StringExtensions.h"
#include "omcore/platform/Error.h"

namespace omcore {

Choice::Choice(std::string_view key, std::string_view value)
    : key(String::decodingHTMLEntities(key)), value(String::decodingHTMLEntities(value)) {}

Choice::Choice(const JSONDictionary& jsonDict) {
  // "key" is read first, so a dictionary missing both names "key".
  std::string rawKey = jsonDict.stringValue("key");
  std::string rawValue = jsonDict.stringValue("value");
  key = String::decodingHTMLEntities(rawKey);
  value = String::decodingHTMLEntities(rawValue);
}

Choice Choice::undecoded(std::string key, std::string value) {
  Choice choice;
  choice.key = std::move(key);
  choice.value = std::move(value);
  return choice;
}

std::optional<Choice> Choice::fromDictionary(const JSON& dictionary) {
  if (!dictionary.is_object()) return std::nullopt;
  const auto key = dictionary.find("key");
  const auto value = dictionary.find("value");
  // The iterators are checked against end() before they are dereferenced, so a missing member
  // yields nothing, as does a numeric one.
  if (key == dictionary.end() || value == dictionary.end() || !key->is_string() || !value->is_string()) {
    return std::nullopt;
  }
  return Choice(key->get_ref<const std::string&>(), value->get_ref<const std::string&>());
}

JSON Choice::encodedJSON() const {
  JSON json = JSON::object();
  json["key"] = key;
  json["value"] = value;
  return json;
}

Choice Choice::fromEncodedJSON(const JSON& json) {
  auto member = [&](const char* name) -> std::string {
    if (!json.is_object()) throw Error(ParsingError::valueNotFound(name));
    const auto found = json.find(name);
    if (found == json.end() || found->is_null()) throw Error(ParsingError::valueNotFound(name));
    if (!found->is_string()) throw Error(ParsingError::valueTypeMismatch(name));
    return found->get<std::string>();
  };
  // Read in a statement of its own because C++ leaves the evaluation order of arguments open; this
  // way an object lacking both members is reported by "key".
  std::string key = member("key");
  return undecoded(std::move(key), member("value"));
}

bool operator==(const Choice& a, const Choice& b) {
  return String::canonicallyEqual(a.key, b.key) && String::canonicallyEqual(a.value, b.value);
}

// Folds the wanted key once and scans in order, so of two keys "A" and "a" the earlier one wins.
std::optional<std::string> valueFor(const std::vector<Choice>& choices, std::string_view key) {
  const std::string wanted = String::canonicalComposed(String::unicodeLowercased(key));
  for (const Choice& choice : choices) {
    if (String::canonicalComposed(String::unicodeLowercased(choice.key)) == wanted) return choice.value;
  }
  return std::nullopt;
}

}  // namespace omcore
