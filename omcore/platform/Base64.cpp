/*
 * Turns bytes into padded Base64 text and back, passing them through 24-bit groups of three bytes
 * or four characters. The decoding table is computed from the encoding alphabet at compile time,
 * so the two directions cannot drift apart. Decoding is strict and answers nothing for text the
 * encoder would not produce; empty text gives empty bytes.
 */
#include "omcore/platform/Base64.h"

#include <array>
#include <cstdint>

namespace omcore {

namespace {

constexpr std::string_view kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

/// The 6-bit value of each alphabet character, -1 for every other byte.
constexpr std::array<std::int8_t, 256> base64DecodingTable() {
  std::array<std::int8_t, 256> table{};
  for (auto& entry : table) entry = -1;
  for (std::size_t i = 0; i < kBase64Alphabet.size(); ++i) {
    table[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<std::int8_t>(i);
  }
  return table;
}

constexpr auto kBase64Values = base64DecodingTable();

}  // namespace

std::string base64Encode(const Data& bytes) {
  std::string text;
  // The exact length, each started group of three bytes taking four characters: 4 bytes give (4 +
  // 2) / 3 * 4 = 8.
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    text += kBase64Alphabet[(group >> 18) & 0x3F];
    text += kBase64Alphabet[(group >> 12) & 0x3F];
    text += kBase64Alphabet[(group >> 6) & 0x3F];
    text += kBase64Alphabet[group & 0x3F];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    // The missing bytes count as zero bits: the single byte 0x66 gives the values 25 and 32, hence
    // "Zg==".
    const std::uint32_t group = std::uint32_t{bytes[i]} << 16;
    text += kBase64Alphabet[(group >> 18) & 0x3F];
    text += kBase64Alphabet[(group >> 12) & 0x3F];
    text += "==";
  } else if (rest == 2) {
    const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
    text += kBase64Alphabet[(group >> 18) & 0x3F];
    text += kBase64Alphabet[(group >> 12) & 0x3F];
    text += kBase64Alphabet[(group >> 6) & 0x3F];
    text += '=';
  }
  return text;
}

std::optional<Data> base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  Data bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (std::size_t start = 0; start < text.size(); start += 4) {
    const bool lastGroup = start + 4 == text.size();
    std::size_t padding = 0;
    if (lastGroup) {
      // Padding is recognised in the last group only; elsewhere "=" is looked up like any
      // character and refused.
      if (text[start + 3] == '=') padding = text[start + 2] == '=' ? 2 : 1;
    }
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const bool isPadding = k >= 4 - padding;
      // The cast keeps bytes above 0x7F from becoming negative indexes where char is signed.
      const std::int8_t value = isPadding ? 0 : kBase64Values[static_cast<unsigned char>(text[start + k])];
      if (value < 0) return std::nullopt;  // "=" anywhere but the end, white space, "-", "_", ...
      group = (group << 6) | static_cast<std::uint32_t>(value);
    }
    // Bits the padding leaves over must be zero: "Zh==" is no canonical text of one byte.
    if (padding == 2 && (group & 0xFFFF) != 0) return std::nullopt;
    // Three characters carry 18 bits for two bytes, so two are left over: "Zm8=" passes, "Zm9="
    // does not.
    if (padding == 1 && (group & 0xFF) != 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(group >> 16));
    if (padding < 2) bytes.push_back(static_cast<std::uint8_t>((group >> 8) & 0xFF));
    if (padding < 1) bytes.push_back(static_cast<std::uint8_t>(group & 0xFF));
  }
  return bytes;
}

}  // namespace omcore
