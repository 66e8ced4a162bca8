// Media and AR values of form fields: the readers of the server's AR objects (sets, models, render
// details, tags, positions, as form metas and record values carry them) and the decoders of the
// stored forms that drafts and snapshots keep (file-store descriptors, AR library states, AR
// records). Each must answer a value or throw omcore::Error and nothing else, and whatever the
// server readers accept must survive its own stored form: a snapshot that cannot be read back would
// lose the user's record.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "omcore/core/JSONDictionary.h"
#include "omcore/form/model/ARContent.h"
#include "omcore/form/model/MediaFieldValues.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/platform/Error.h"

namespace {

template <class T>
void formMediaMustRoundTrip(const T& value) {
  const omcore::JSON stored = omcore::JSON::parse(value.encodedJSON().dump());
  if (!(T::fromEncodedJSON(stored) == value)) std::abort();
}

template <class F>
void formMediaAttempt(F&& parse) {
  try {
    parse();
  } catch (const omcore::Error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const omcore::Data bytes(data, data + size);
  const omcore::JSON json = omcore::detail::decodeJSON(bytes);
  if (json.is_discarded()) return 0;

  // Stored forms: any JSON value.
  formMediaAttempt([&] { (void)omcore::FileNimbraValue::fromEncodedJSON(json); });
  formMediaAttempt([&] { (void)omcore::ARSaturation::fromEncodedJSON(json); });
  formMediaAttempt([&] { (void)omcore::ARSet::fromEncodedJSON(json); });
  formMediaAttempt([&] { (void)omcore::ARModel::fromEncodedJSON(json); });
  formMediaAttempt([&] { (void)omcore::ARTag::fromEncodedJSON(json); });
  formMediaAttempt([&] { (void)omcore::ARPosition::fromEncodedJSON(json); });
  formMediaAttempt([&] {
    if (omcore::encodedJSON(omcore::subFormEntryTypeFromEncodedJSON(json)) != json) std::abort();
  });

  // Server objects: the whole input, and the elements of the lists a field entry holds them in.
  const std::optional<omcore::JSONDictionary> dictionary = omcore::JSONDictionary::ifObject(json);
  if (!dictionary) return 0;
  std::vector<omcore::JSONDictionary> objects{*dictionary};
  for (const char* list : {"ar_library", "annotation"}) {
    if (auto elements = dictionary->array<omcore::JSONDictionary>(list)) {
      objects.insert(objects.end(), elements->begin(), elements->end());
    }
  }
  if (auto model = dictionary->object("model")) objects.push_back(*model);
  for (const omcore::JSONDictionary& object : objects) {
    formMediaAttempt([&] {
      if (auto set = omcore::ARSet::fromDictionary(object)) formMediaMustRoundTrip(*set);
      if (auto model = omcore::ARModel::fromDictionary(object)) formMediaMustRoundTrip(*model);
      if (auto details = omcore::ARModelDetails::fromDictionary(object)) formMediaMustRoundTrip(*details);
      if (auto tag = omcore::ARTag::fromJSON(object)) formMediaMustRoundTrip(*tag);
      formMediaMustRoundTrip(omcore::ARPosition::fromJSON(object));
    });
  }
  return 0;
}
