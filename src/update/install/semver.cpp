/*
 * Turns version text into a SemVer, writes it back as text and orders two versions. Parser walks
 * the text once from left to right, moving pos_ past what it has accepted; the first mismatch ends
 * the parse with a message that carries pos_. The ordering compares the three numbers, then the
 * pre-release lists, then the build lists, and both lists go through compare_identifiers. That
 * function tells numbers from words with the same is_numeric test the parser uses for leading
 * zeros.
 */
#include "update/install/semver.h"

#include <algorithm>

#include "common/ascii.h"

namespace quellon::update {
namespace {

bool is_identifier_char(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool is_numeric(std::string_view id) {
  return std::all_of(id.begin(), id.end(), is_ascii_digit);
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  Result<SemVer> parse() {
    if (text_.empty()) return fail("empty string, expected a semantic version");
    SemVer v;
    const std::pair<const char*, std::uint64_t*> fields[] = {
        {"major", &v.major}, {"minor", &v.minor}, {"patch", &v.patch}};
    for (const auto& [name, field] : fields) {
      if (field != &v.major) {
        if (!at('.'))
          return error(std::string("expected \".\" before the ") + name + " version number");
        ++pos_;
      }
      auto n = QUELLON_TRY_VALUE(number(name));
      *field = n;
    }
    // The pre-release has to be tried before the build metadata: '-' is itself an identifier
    // character, so in 1.0.0+a-b the dash belongs to the build identifier a-b.
    if (at('-')) {
      ++pos_;
      auto ids = QUELLON_TRY_VALUE(identifiers("pre-release", true));
      v.pre_release = std::move(ids);
    }
    if (at('+')) {
      ++pos_;
      auto ids = QUELLON_TRY_VALUE(identifiers("build metadata", false));
      v.build = std::move(ids);
    }
    if (pos_ != text_.size()) return error("unexpected character '" + current() + "'");
    return v;
  }

 private:
  bool at(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
  std::string current() const { return std::string(1, text_[pos_]); }

  Failure<std::string> error(const std::string& what) const {
    return fail("invalid semantic version \"" + std::string(text_) + "\": " + what +
                " at position " + std::to_string(pos_));
  }

  Result<std::uint64_t> number(const char* name) {
    const std::size_t start = pos_;
    std::uint64_t value = 0;
    while (pos_ < text_.size() && is_ascii_digit(text_[pos_])) {
      const unsigned digit = text_[pos_] - '0';
      // Tests before multiplying, so value never wraps: after 1844674407370955161 a digit 5 still
      // fits and gives UINT64_MAX, while a 6 is refused.
      if (value > (UINT64_MAX - digit) / 10) {
        pos_ = start;
        return error(std::string(name) + " version number is too large");
      }
      value = value * 10 + digit;
      ++pos_;
    }
    if (pos_ == start) {
      if (pos_ == text_.size()) return error(std::string(name) + " version number is missing");
      return error("unexpected character '" + current() + "' where the " + name +
                   " version number belongs");
    }
    if (pos_ - start > 1 && text_[start] == '0') {
      pos_ = start;
      return error(std::string("leading zero in the ") + name + " version number");
    }
    return value;
  }

  Result<std::vector<std::string>> identifiers(const char* part, bool numeric_without_zeros) {
    std::vector<std::string> ids;
    while (true) {
      const std::size_t start = pos_;
      while (pos_ < text_.size() && is_identifier_char(text_[pos_])) ++pos_;
      const std::string_view id = text_.substr(start, pos_ - start);
      // Reached by a trailing separator or two dots in a row, as in 1.0.0- or 1.0.0-a..b; a
      // foreign character in the same place gets the more specific message.
      if (id.empty()) {
        if (pos_ < text_.size() && text_[pos_] != '.' && text_[pos_] != '+')
          return error("invalid character '" + current() + "' in " + part);
        return error(std::string("empty identifier in ") + part);
      }
      // Pre-release 01 is refused, but 0, 0a and, in build metadata, 007 are kept as written.
      if (numeric_without_zeros && id.size() > 1 && id[0] == '0' && is_numeric(id)) {
        pos_ = start;
        return error(std::string("leading zero in a numeric ") + part + " identifier");
      }
      ids.emplace_back(id);
      if (!at('.')) break;
      ++pos_;
    }
    return ids;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// Numeric identifiers of any length compare by value; equal values with more leading zeros
// (possible only in build metadata) rank higher so that the order stays total.
std::strong_ordering compare_numeric(std::string_view a, std::string_view b) {
  // An all-zero string has no match, so min() turns npos into the length and the result is empty;
  // zero thus sorts below every other number.
  const auto strip = [](std::string_view s) {
    return s.substr(std::min(s.find_first_not_of('0'), s.size()));
  };
  const std::string_view va = strip(a);
  const std::string_view vb = strip(b);
  // Without leading zeros the longer number is the larger, so 10 beats 9 on length alone and equal
  // lengths compare correctly as text; no conversion means no overflow.
  if (auto c = va.size() <=> vb.size(); c != 0) return c;
  if (auto c = va <=> vb; c != 0) return c;
  return a.size() <=> b.size();
}

std::strong_ordering compare_identifiers(const std::vector<std::string>& a,
                                         const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const bool na = is_numeric(a[i]);
    const bool nb = is_numeric(b[i]);
    std::strong_ordering c = std::strong_ordering::equal;
    // A number ranks below a word, so alpha.1 comes before alpha.beta.
    if (na && nb)
      c = compare_numeric(a[i], b[i]);
    else if (na)
      c = std::strong_ordering::less;
    else if (nb)
      c = std::strong_ordering::greater;
    else
      c = a[i] <=> b[i];
    if (c != 0) return c;
  }
  // When one list is a prefix of the other the shorter ranks lower: alpha before alpha.1, and no
  // build metadata before some.
  return a.size() <=> b.size();
}

std::string join(const std::vector<std::string>& ids) {
  std::string out;
  for (const auto& id : ids) {
    if (!out.empty()) out += '.';
    out += id;
  }
  return out;
}

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
  return Parser(text).parse();
}

std::string to_string(const SemVer& v) {
  std::string out =
      std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  if (!v.pre_release.empty()) out += "-" + join(v.pre_release);
  if (!v.build.empty()) out += "+" + join(v.build);
  return out;
}

std::strong_ordering operator<=>(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release ranks above every pre-release of the same version.
  if (a.pre_release.empty() != b.pre_release.empty())
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  if (auto c = compare_identifiers(a.pre_release, b.pre_release); c != 0) return c;
  return compare_identifiers(a.build, b.build);
}

}  // namespace quellon::update
