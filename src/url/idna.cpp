/*
 * Turns a domain name into its lower-case ASCII form. domain_to_ascii first scans the input: ASCII
 * text with no "xn--" label is just lower-cased, and the rest goes through ICU's UTS #46
 * converter, which is opened on first use and then shared. Both routes meet at the last check,
 * where an empty result becomes a failure.
 */
#include <unicode/uidna.h>

#include <memory>

#include "url/host.h"

#include "common/ascii.h"

namespace quellon::url {
namespace {

// CheckHyphens and VerifyDnsLength are off, so these outcomes are not failures.
constexpr uint32_t kIgnoredErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                    UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                    UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// Keeps the output capacity computation within int32_t.
constexpr size_t kMaxInput = 1u << 24;

struct IdnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// The converter is immutable once opened and ICU allows concurrent use, so one serves all
// threads.
const UIDNA* converter() {
  static const std::unique_ptr<UIDNA, IdnaCloser> instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna =
        uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                            UIDNA_NONTRANSITIONAL_TO_UNICODE,
                        &status);
    // The static is initialised once, so a failed open leaves it null for the life of the process.
    // domain_to_ascii then fails for input that needs ICU, while the plain ASCII route keeps
    // working.
    if (U_FAILURE(status)) idna = nullptr;
    return std::unique_ptr<UIDNA, IdnaCloser>(idna);
  }();
  return instance.get();
}

bool starts_with_ace_prefix(std::string_view label) {
  return label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' &&
         label[2] == '-' && label[3] == '-';
}

// ASCII input without "xn--" labels needs no mapping beyond lower-casing.
bool needs_uts46(std::string_view domain) {
  size_t start = 0;
  // Runs one step past the last byte so that the final label is tested too: in "a.XN--b" the match
  // is found at i == 7 with start == 2.
  for (size_t i = 0; i <= domain.size(); ++i) {
    if (i < domain.size() && static_cast<unsigned char>(domain[i]) >= 0x80) return true;
    if (i == domain.size() || domain[i] == '.') {
      if (starts_with_ace_prefix(domain.substr(start, i - start))) return true;
      start = i + 1;
    }
  }
  return false;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  std::string result;
  if (!needs_uts46(domain)) {
    result = ascii_lower(domain);
  } else {
    const UIDNA* idna = converter();
    if (idna == nullptr || domain.size() > kMaxInput) return std::nullopt;
    bool converted = false;
    int32_t capacity = static_cast<int32_t>(domain.size()) * 4 + 64;
    for (int attempt = 0; attempt < 2; ++attempt) {
      result.resize(static_cast<size_t>(capacity));
      UErrorCode status = U_ZERO_ERROR;
      UIDNAInfo info = UIDNA_INFO_INITIALIZER;
      const int32_t length =
          uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                 result.data(), capacity, &info, &status);
      if (status == U_BUFFER_OVERFLOW_ERROR) {
        // On overflow ICU returns the length it needs, so the second attempt fits exactly. That
        // leaves no room for a terminator, which ICU reports as a warning and U_FAILURE lets
        // through.
        capacity = length;
        continue;
      }
      if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0) return std::nullopt;
      result.resize(static_cast<size_t>(length));
      converted = true;
      break;
    }
    if (!converted) return std::nullopt;
  }
  if (result.empty()) return std::nullopt;
  return result;
}

}  // namespace quellon::url
