#include "downloads/file_name.h"

#include <cstdint>
#include <optional>

namespace quellon::downloads {
namespace {

// One decoded UTF-8 character and its length; nullopt for an ill-formed sequence.
struct Character {
  char32_t value;
  size_t length;
};

std::optional<Character> decode(std::string_view text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  size_t length = 0;
  char32_t value = 0;
  if (lead < 0x80) return Character{lead, 1};
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
  } else {
    return std::nullopt;
  }
  if (at + length > text.size()) return std::nullopt;
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (next & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF.
  if ((length == 3 && value < 0x800) || (length == 4 && (value < 0x10000 || value > 0x10FFFF)) ||
      (value >= 0xD800 && value <= 0xDFFF))
    return std::nullopt;
  return Character{value, length};
}

bool is_control(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

// Marks, embeddings, overrides and isolates: they make a name read as another one
// ("invoice\u202Efdp.exe" shows as "invoiceexe.pdf").
bool is_bidi_format(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

bool is_space(char c) {
  return c == ' ' || c == '\t';
}

// The length of the longest prefix of `text` of at most `limit` bytes that ends on a character
// boundary (text is valid UTF-8).
size_t boundary_before(std::string_view text, size_t limit) {
  if (limit >= text.size()) return text.size();
  while (limit > 0 && (static_cast<unsigned char>(text[limit]) & 0xC0) == 0x80) --limit;
  return limit;
}

// Where the extension starts (its dot), or npos. A leading dot is no extension.
size_t extension_start(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string_view::npos;
  return dot;
}

// `stem` + `suffix` + the extension of `name`, the stem cut so that the whole fits.
std::string fit(std::string_view name, std::string_view suffix) {
  size_t dot = extension_start(name);
  std::string_view extension = dot == std::string_view::npos ? "" : name.substr(dot);
  std::string_view stem = name.substr(0, name.size() - extension.size());
  // An extension too long to keep a stem beside it is no extension worth keeping.
  if (extension.size() + suffix.size() >= kMaxNameBytes / 2) {
    extension = "";
    stem = name;
  }
  const size_t room = kMaxNameBytes - suffix.size() - extension.size();
  std::string result(stem.substr(0, boundary_before(stem, room)));
  result += suffix;
  result += extension;
  return result;
}

}  // namespace

std::string safe_file_name(std::string_view suggested) {
  std::string clean;
  for (size_t at = 0; at < suggested.size();) {
    auto character = decode(suggested, at);
    if (!character) {
      ++at;
      continue;
    }
    const std::string_view bytes = suggested.substr(at, character->length);
    at += character->length;
    if (character->value == '/' || character->value == '\\')
      clean += '_';
    else if (!is_control(character->value) && !is_bidi_format(character->value))
      clean += bytes;
  }
  size_t begin = 0;
  while (begin < clean.size() && (clean[begin] == '.' || is_space(clean[begin]))) ++begin;
  size_t end = clean.size();
  while (end > begin && is_space(clean[end - 1])) --end;
  clean = clean.substr(begin, end - begin);
  if (clean.empty()) return std::string(kFallbackName);
  if (clean.size() > kMaxNameBytes) clean = fit(clean, "");
  return clean;
}

std::string numbered_file_name(std::string_view name, unsigned n) {
  if (n == 0) return std::string(name);
  return fit(name, " (" + std::to_string(n) + ")");
}

}  // namespace quellon::downloads
