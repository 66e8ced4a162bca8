/*
 * Converts property lists between files, raw bytes and PropertyValue trees, with libplist doing
 * the XML and binary coding. Reading runs from readPropertyList through parsePropertyList, which
 * checks the bytes before libplist decodes them, to fromNode, which copies the node tree into a
 * PropertyValue. Writing runs the other way: writePropertyList calls serializePropertyList, which
 * builds nodes with toNode, encodes them, and hands the finished bytes to atomicWrite. Failures
 * travel as returned PropertyListError values; the byte-level steps leave the path empty and the
 * file-level functions fill it in. The same source also renders values and errors as text for
 * people to read.
 */
#include "omcore/platform/PropertyList.h"

#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <sstream>

#include "omcore/platform/FileLocations.h"
#include "omcore/platform/internal/BinaryPropertyList.h"

namespace omcore {

// ---------------------------------------------------------------------------------------------
// PropertyValue

PropertyValue::PropertyValue(bool value) : storage_(value) {}
PropertyValue::PropertyValue(IntegerTag, std::int64_t value) : storage_(value) {}
PropertyValue::PropertyValue(double value) : storage_(value) {}
// Widening is exact but shows the float's own rounding: 0.1f is stored as about 0.10000000149, not
// as the double 0.1.
PropertyValue::PropertyValue(float value) : storage_(static_cast<double>(value)) {}
PropertyValue::PropertyValue(std::string value) : storage_(std::move(value)) {}
PropertyValue::PropertyValue(std::string_view value) : storage_(std::string(value)) {}
// Needed beside the std::string overloads: a string literal would otherwise choose the bool
// constructor, because pointer to bool is a built-in conversion and beats one to a class type. The
// pointer must not be null and must end in NUL.
PropertyValue::PropertyValue(const char* value) : storage_(std::string(value)) {}
PropertyValue::PropertyValue(Data value) : storage_(std::move(value)) {}
PropertyValue::PropertyValue(Date value) : storage_(value) {}
PropertyValue::PropertyValue(Array value) : storage_(std::move(value)) {}
PropertyValue::PropertyValue(Dictionary value) : storage_(std::move(value)) {}

// Returns nullptr both when this value is not a dictionary and when the key is absent, so callers
// cannot tell the two apart. The result points into this value's own storage and must not outlive
// the entry.
const PropertyValue* PropertyValue::find(std::string_view key) const {
  const auto* dictionary = getIf<Dictionary>();
  if (dictionary == nullptr) return nullptr;
  auto it = dictionary->find(key);
  return it == dictionary->end() ? nullptr : &it->second;
}

bool operator==(const PropertyValue& a, const PropertyValue& b) { return a.storage_ == b.storage_; }

namespace {

void appendQuoted(std::string& out, std::string_view text) {
  out += '"';
  // The loop variable has to be unsigned: as a signed char, a byte such as 0xC3 would be negative,
  // pass the test for being below 0x20 and be escaped by mistake.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          // Eight bytes are enough: backslash, u, four hex digits and the closing NUL take seven.
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
          out += buffer;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

// Appends to one shared string and calls itself for nested arrays and dictionaries, so no
// temporary string is made per element. There is no depth limit here, unlike in fromNode and
// toNode.
void describeInto(std::string& out, const PropertyValue& value) {
  switch (value.type()) {
    case PropertyValue::Type::boolean: out += *value.getIf<bool>() ? "true" : "false"; break;
    case PropertyValue::Type::integer: out += std::to_string(*value.getIf<std::int64_t>()); break;
    case PropertyValue::Type::real: {
      std::ostringstream stream;
      // Seventeen significant digits tell any two different doubles apart, at the price of output
      // such as 0.10000000000000001 for 0.1. A whole number prints without a decimal point, so
      // real 1.0 looks the same as integer 1.
      stream.precision(17);
      stream << *value.getIf<double>();
      out += stream.str();
      break;
    }
    case PropertyValue::Type::string: appendQuoted(out, *value.getIf<std::string>()); break;
    case PropertyValue::Type::data: {
      static constexpr char digits[] = "0123456789abcdef";
      out += "<";
      // Each byte gives two digits, high half first, so the bytes 0x0A 0xFF come out as <0aff>.
      for (std::uint8_t byte : *value.getIf<Data>()) {
        out += digits[byte >> 4];
        out += digits[byte & 0xF];
      }
      out += ">";
      break;
    }
    case PropertyValue::Type::date: {
      auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                        value.getIf<PropertyValue::Date>()->time_since_epoch())
                        .count();
      out += "date(" + std::to_string(micros) + "us since 1970)";
      break;
    }
    case PropertyValue::Type::array: {
      out += "[";
      bool first = true;
      for (const auto& element : *value.getIf<PropertyValue::Array>()) {
        if (!first) out += ", ";
        first = false;
        describeInto(out, element);
      }
      out += "]";
      break;
    }
    case PropertyValue::Type::dictionary: {
      out += "{";
      bool first = true;
      for (const auto& [key, element] : *value.getIf<PropertyValue::Dictionary>()) {
        if (!first) out += ", ";
        first = false;
        appendQuoted(out, key);
        out += ": ";
        describeInto(out, element);
      }
      out += "}";
      break;
    }
  }
}

}  // namespace

std::string describe(const PropertyValue& value) {
  std::string out;
  describeInto(out, value);
  return out;
}

std::ostream& operator<<(std::ostream& out, const PropertyValue& value) { return out << describe(value); }

// ---------------------------------------------------------------------------------------------
// Errors

std::string errorDescription(const PropertyListError& error) {
  // This starting text also serves a code that matches no case below.
  const char* kind = "malformed property list";
  switch (error.code) {
    case PropertyListError::Code::fileNotFound: kind = "property list not found"; break;
    case PropertyListError::Code::readFailed: kind = "property list could not be read"; break;
    case PropertyListError::Code::tooLarge: kind = "property list too large"; break;
    case PropertyListError::Code::malformed: kind = "malformed property list"; break;
    case PropertyListError::Code::unsupportedValue: kind = "value not representable in a property list"; break;
    case PropertyListError::Code::tooDeep: kind = "property list nested too deeply"; break;
    case PropertyListError::Code::writeFailed: kind = "property list could not be written"; break;
  }
  std::string text = kind;
  if (!error.path.empty()) text += " (" + error.path + ")";
  if (!error.message.empty()) text += ": " + error.message;
  return text;
}

namespace {

PropertyListError makeError(PropertyListError::Code code, std::string message, std::string path = {}) {
  return PropertyListError{code, std::move(message), std::move(path)};
}

// ---------------------------------------------------------------------------------------------
// libplist nodes <-> PropertyValue

struct PlistFree {
  void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// For buffers, keys and iterators that libplist allocates with malloc and leaves to the caller to
// free.
struct CFree {
  void operator()(void* p) const { std::free(p); }
};

// Seconds between the Unix epoch and the property-list epoch, 2001-01-01T00:00:00Z.
constexpr std::int64_t propertyListEpochOffset = 978307200;

// Used in both directions, on strings and on dictionary keys. Empty text passes, as the loop never
// runs.
bool isValidUTF8WithoutNul(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  // U8_NEXT works with 32-bit signed offsets, so longer text is refused here, before the narrowed
  // length is used.
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return false;
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c <= 0) return false;  // negative: an invalid sequence; zero: an embedded NUL
  }
  return true;
}

// Copies a node and everything below it into a PropertyValue, one level of recursion per level of
// nesting. The first error anywhere below ends the walk and is returned unchanged, so a partly
// converted tree never reaches the caller. The nodes are only borrowed; parsePropertyList keeps
// the root alive meanwhile.
std::variant<PropertyValue, PropertyListError> fromNode(plist_t node, int depth) {
  // The root is depth 0 and a value exactly at the maximum is still accepted. The limit bounds the
  // recursion, so deeply nested input yields an error instead of exhausting the stack.
  if (depth > maximumPropertyListDepth) {
    return makeError(PropertyListError::Code::tooDeep, "more than " + std::to_string(maximumPropertyListDepth) + " levels");
  }
  if (node == nullptr) return makeError(PropertyListError::Code::malformed, "missing value");
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      std::uint8_t value = 0;
      plist_get_bool_val(node, &value);
      return PropertyValue(value != 0);
    }
    case PLIST_UINT: {
      // libplist keeps integers as 64-bit patterns; property lists written by us and by the phone
      // platform use signed integers, so the pattern is read as signed.
      std::uint64_t value = 0;
      plist_get_uint_val(node, &value);
      return PropertyValue(static_cast<std::int64_t>(value));
    }
    case PLIST_REAL: {
      double value = 0;
      plist_get_real_val(node, &value);
      return PropertyValue(value);
    }
    case PLIST_STRING: {
      std::uint64_t length = 0;
      const char* text = plist_get_string_ptr(node, &length);
      // The string is built from the reported length rather than up to the first NUL, so the check
      // that follows sees every byte.
      std::string value(text != nullptr ? text : "", text != nullptr ? length : 0);
      if (!isValidUTF8WithoutNul(value)) return makeError(PropertyListError::Code::malformed, "a string is not valid UTF-8");
      return PropertyValue(std::move(value));
    }
    case PLIST_DATA: {
      std::uint64_t length = 0;
      const char* bytes = plist_get_data_ptr(node, &length);
      Data data;
      if (bytes != nullptr) data.assign(bytes, bytes + length);
      return PropertyValue(std::move(data));
    }
    case PLIST_DATE: {
      std::int32_t seconds = 0;
      std::int32_t micros = 0;
      plist_get_date_val(node, &seconds, &micros);
      // libplist counts from 2001, so the offset moves the date to the Unix epoch. For example, -1
      // seconds with 500000 microseconds becomes 978307199.5 seconds after 1970. The sum is done
      // in 64 bits, so no 32-bit seconds value can overflow it.
      auto sinceUnixEpoch = std::chrono::seconds(propertyListEpochOffset + seconds) + std::chrono::microseconds(micros);
      return PropertyValue(PropertyValue::Date(std::chrono::duration_cast<PropertyValue::Date::duration>(sinceUnixEpoch)));
    }
    case PLIST_ARRAY: {
      PropertyValue::Array array;
      const std::uint32_t size = plist_array_get_size(node);
      array.reserve(size);
      for (std::uint32_t i = 0; i < size; ++i) {
        auto element = fromNode(plist_array_get_item(node, i), depth + 1);
        if (auto* error = std::get_if<PropertyListError>(&element)) return std::move(*error);
        array.push_back(std::move(std::get<PropertyValue>(element)));
      }
      return PropertyValue(std::move(array));
    }
    case PLIST_DICT: {
      PropertyValue::Dictionary dictionary;
      plist_dict_iter rawIter = nullptr;
      plist_dict_new_iter(node, &rawIter);
      // Owns the iterator from here on, so that the early error returns inside the loop free it
      // too.
      std::unique_ptr<void, CFree> iter(rawIter);
      if (iter == nullptr) return makeError(PropertyListError::Code::malformed, "unreadable dictionary");
      for (;;) {
        char* rawKey = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, iter.get(), &rawKey, &item);
        // The key is a fresh copy for each entry and is owned before any exit from the loop,
        // whereas item still belongs to the dictionary node and must not be freed.
        std::unique_ptr<char, CFree> key(rawKey);
        // A null item is how libplist signals the end, so this test has to come before the one for
        // a missing key.
        if (item == nullptr) break;
        if (key == nullptr) return makeError(PropertyListError::Code::malformed, "dictionary key missing");
        if (!isValidUTF8WithoutNul(key.get())) return makeError(PropertyListError::Code::malformed, "a dictionary key is not valid UTF-8");
        auto element = fromNode(item, depth + 1);
        if (auto* error = std::get_if<PropertyListError>(&element)) return std::move(*error);
        // If a key comes up twice, the later value replaces the earlier one.
        dictionary.insert_or_assign(std::string(key.get()), std::move(std::get<PropertyValue>(element)));
      }
      return PropertyValue(std::move(dictionary));
    }
    case PLIST_UID: return makeError(PropertyListError::Code::unsupportedValue, "archiver UID values are not supported");
    case PLIST_KEY:
    case PLIST_NONE:
    default: return makeError(PropertyListError::Code::malformed, "unexpected node");
  }
}

// The reverse of fromNode, with the same depth rule. Each finished child is released into its
// parent, which then owns it; on an error the PlistPtr of the unfinished parent frees everything
// attached so far.
std::variant<PlistPtr, PropertyListError> toNode(const PropertyValue& value, int depth) {
  if (depth > maximumPropertyListDepth) {
    return makeError(PropertyListError::Code::tooDeep, "more than " + std::to_string(maximumPropertyListDepth) + " levels");
  }
  switch (value.type()) {
    case PropertyValue::Type::boolean: return PlistPtr(plist_new_bool(*value.getIf<bool>() ? 1 : 0));
    case PropertyValue::Type::integer:
      return PlistPtr(plist_new_uint(static_cast<std::uint64_t>(*value.getIf<std::int64_t>())));
    case PropertyValue::Type::real: return PlistPtr(plist_new_real(*value.getIf<double>()));
    case PropertyValue::Type::string: {
      const auto& text = *value.getIf<std::string>();
      // plist_new_string takes no length and would stop at an embedded NUL, silently shortening
      // the text, so such a string is refused.
      if (!isValidUTF8WithoutNul(text)) {
        return makeError(PropertyListError::Code::unsupportedValue, "string is not valid UTF-8 or contains NUL");
      }
      return PlistPtr(plist_new_string(text.c_str()));
    }
    case PropertyValue::Type::data: {
      const auto& data = *value.getIf<Data>();
      return PlistPtr(plist_new_data(reinterpret_cast<const char*>(data.data()), data.size()));
    }
    case PropertyValue::Type::date: {
      // floor rounds towards the past for dates before 1970 as well, where duration_cast would
      // round towards zero.
      auto micros = std::chrono::floor<std::chrono::microseconds>(value.getIf<PropertyValue::Date>()->time_since_epoch()).count();
      std::int64_t sinceEpoch = micros - propertyListEpochOffset * 1000000;
      std::int64_t seconds = sinceEpoch / 1000000;
      std::int64_t rest = sinceEpoch % 1000000;
      // C++ division rounds towards zero, so a time before 2001 can leave a negative remainder.
      // Half a second before 2001 is -500000 microseconds: it gives 0 seconds and rest -500000,
      // which this turns into -1 second and 500000. The rest thus stays between 0 and 999999.
      if (rest < 0) {
        rest += 1000000;
        seconds -= 1;
      }
      // libplist takes the seconds as a 32-bit signed number, which reaches about 68 years either
      // side of 2001. Later or earlier dates are refused instead of wrapping round.
      if (seconds < std::numeric_limits<std::int32_t>::min() || seconds > std::numeric_limits<std::int32_t>::max()) {
        return makeError(PropertyListError::Code::unsupportedValue, "date out of the representable range");
      }
      return PlistPtr(plist_new_date(static_cast<std::int32_t>(seconds), static_cast<std::int32_t>(rest)));
    }
    case PropertyValue::Type::array: {
      PlistPtr array(plist_new_array());
      for (const auto& element : *value.getIf<PropertyValue::Array>()) {
        auto node = toNode(element, depth + 1);
        if (auto* error = std::get_if<PropertyListError>(&node)) return std::move(*error);
        plist_array_append_item(array.get(), std::get<PlistPtr>(node).release());
      }
      return array;
    }
    case PropertyValue::Type::dictionary: {
      PlistPtr dictionary(plist_new_dict());
      for (const auto& [key, element] : *value.getIf<PropertyValue::Dictionary>()) {
        if (!isValidUTF8WithoutNul(key)) {
          return makeError(PropertyListError::Code::unsupportedValue, "dictionary key is not valid UTF-8 or contains NUL");
        }
        auto node = toNode(element, depth + 1);
        if (auto* error = std::get_if<PropertyListError>(&node)) return std::move(*error);
        plist_dict_set_item(dictionary.get(), key.c_str(), std::get<PlistPtr>(node).release());
      }
      return dictionary;
    }
  }
  // Reached only when type() matches none of the cases above.
  return makeError(PropertyListError::Code::unsupportedValue, "unknown value type");
}

// ---------------------------------------------------------------------------------------------
// Checks made before libplist sees the bytes. libplist asserts (and so aborts the process) when a
// dictionary key holds a NUL character, and reads a string holding one cut short; neither can be
// refused once it has the bytes. The binary form is checked whole (detail::checkBinaryPropertyList);
// in the XML form only NUL needs looking for, and anything else wrong is left to libplist, which
// refuses it.

/// XML form: a NUL byte, or a character reference to U+0000 ("&#0;", "&#x00;"), which libplist
/// would decode into a key or string.
bool xmlHoldsNul(const Data& bytes) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (text.find('\0') != std::string_view::npos) return true;
  for (std::size_t at = text.find("&#"); at != std::string_view::npos; at = text.find("&#", at + 2)) {
    std::size_t i = at + 2;
    bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
    if (hex) ++i;
    std::size_t digits = i;
    while (i < text.size() && text[i] == '0') ++i;
    // Only zeros (at least one) up to the ";": the reference names U+0000.
    if (i > digits && i < text.size() && text[i] == ';') return true;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Bytes

PropertyListResult parsePropertyList(const Data& bytes) {
  if (bytes.size() > maximumPropertyListSize) {
    return makeError(PropertyListError::Code::tooLarge, std::to_string(bytes.size()) + " bytes");
  }
  if (bytes.empty()) return makeError(PropertyListError::Code::malformed, "empty input");
  static constexpr std::string_view binaryMagic = "bplist00";
  const bool binary = bytes.size() >= binaryMagic.size() &&
                      std::equal(binaryMagic.begin(), binaryMagic.end(), bytes.begin());
  if (binary) {
    if (auto error = detail::checkBinaryPropertyList(bytes)) return std::move(*error);
  } else if (xmlHoldsNul(bytes)) {
    return makeError(PropertyListError::Code::unsupportedValue, "a key or string holds a NUL character");
  }
  plist_t raw = nullptr;
  plist_from_memory(reinterpret_cast<const char*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()), &raw);
  // The outcome is judged by the root pointer, not by a status code: if parsing produced no node,
  // it is still null.
  PlistPtr root(raw);
  if (root == nullptr) return makeError(PropertyListError::Code::malformed, "not an XML or binary property list");
  return fromNode(root.get(), 0);
}

// Builds a complete node tree, encodes it, then copies the result into a Data, so the caller never
// has to deal with libplist's own buffer.
PropertyListDataResult serializePropertyList(const PropertyValue& value, PropertyListFormat format) {
  auto node = toNode(value, 0);
  if (auto* error = std::get_if<PropertyListError>(&node)) return std::move(*error);
  const PlistPtr& root = std::get<PlistPtr>(node);
  char* raw = nullptr;
  std::uint32_t length = 0;
  if (format == PropertyListFormat::binary) {
    plist_to_bin(root.get(), &raw, &length);
  } else {
    plist_to_xml(root.get(), &raw, &length);
  }
  std::unique_ptr<char, CFree> buffer(raw);
  // A null or empty buffer is how a failed encoding shows up here.
  if (buffer == nullptr || length == 0) {
    return makeError(PropertyListError::Code::unsupportedValue, "the value could not be encoded");
  }
  return Data(buffer.get(), buffer.get() + length);
}

// ---------------------------------------------------------------------------------------------
// Files

PropertyListResult readPropertyList(const std::filesystem::path& path) {
  const std::string name = path.string();
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // errno is saved at once because later calls may overwrite it. ENOTDIR counts as not found
    // too: it means that a parent in the path is a plain file, as in "/tmp/a.txt/b.plist".
    const int code = errno;
    return makeError(code == ENOENT || code == ENOTDIR ? PropertyListError::Code::fileNotFound
                                                       : PropertyListError::Code::readFailed,
                     std::strerror(code), name);
  }
  // Closes the descriptor on every return below, including the error ones.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  struct stat info {};
  // Asking the open descriptor, not the path, means the answers describe the very file that will
  // be read, even if the path is replaced meanwhile.
  if (::fstat(fd, &info) != 0) return makeError(PropertyListError::Code::readFailed, std::strerror(errno), name);
  if (!S_ISREG(info.st_mode)) return makeError(PropertyListError::Code::readFailed, "not a regular file", name);
  if (static_cast<std::uint64_t>(info.st_size) > maximumPropertyListSize) {
    return makeError(PropertyListError::Code::tooLarge, std::to_string(info.st_size) + " bytes", name);
  }

  Data bytes;
  // The reported size only sets the initial capacity. The loop reads until end of file, so a file
  // that shrinks or grows in the meantime is still handled.
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  std::uint8_t chunk[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      // A signal interrupted the read before any data arrived, so it is simply tried again.
      if (errno == EINTR) continue;
      return makeError(PropertyListError::Code::readFailed, std::strerror(errno), name);
    }
    if (n == 0) break;
    // Tested before the chunk is added, so the buffer never exceeds the limit even if the file
    // grew after fstat.
    if (bytes.size() + static_cast<std::size_t>(n) > maximumPropertyListSize) {
      return makeError(PropertyListError::Code::tooLarge, "file grew while being read", name);
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
  }

  auto result = parsePropertyList(bytes);
  // parsePropertyList knows only bytes, so the path is added to its error here.
  if (auto* error = std::get_if<PropertyListError>(&result)) error->path = name;
  return result;
}

// Returns nullopt on success. The value is encoded in full before atomicWrite is called, so one
// that cannot be represented leaves an existing file untouched.
std::optional<PropertyListError> writePropertyList(const std::filesystem::path& path, const PropertyValue& value,
                                                   PropertyListFormat format) {
  auto encoded = serializePropertyList(value, format);
  if (auto* error = std::get_if<PropertyListError>(&encoded)) {
    error->path = path.string();
    return std::move(*error);
  }
  if (auto failure = atomicWrite(path, std::get<Data>(encoded))) {
    // The write error has a type of its own, so its description becomes the message of a
    // writeFailed error.
    return makeError(PropertyListError::Code::writeFailed, errorDescription(*failure), path.string());
  }
  return std::nullopt;
}

}  // namespace omcore
