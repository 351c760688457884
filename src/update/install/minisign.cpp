/*
 * Reads minisign public keys and signatures from their text form and checks a message against them
 * with libsodium. Both parsers split the text into lines, decode base64 fields of a fixed size and
 * cut them into algorithm tag, key id and key or signature bytes. Verification takes the two
 * parsed structures, compares their key ids, then checks the signature over the message and the
 * global signature over the trusted comment. A setting that wraps a whole minisign file in base64
 * has to be decoded before it is parsed.
 */
#include "update/install/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <vector>

#include "common/utf8.h"
#include "update/install/base64.h"

namespace quellon::update {
namespace {

constexpr const char* kInvalidEncoding = "Invalid encoding in minisign data";
constexpr const char* kUnsupportedAlgorithm =
    "This signature algorithm is not supported by this implementation";
constexpr const char* kWrongKey =
    "The signature was created with a different key than the one provided";
constexpr const char* kVerificationFailed = "The signature verification failed";
constexpr std::string_view kTrustedCommentPrefix = "trusted comment: ";

// Splits into lines on "\n"; a "\r" before it belongs to the line ending.
std::vector<std::string_view> split_lines(std::string_view text) {
  // The lines are views into the caller's text, which must outlive them. A closing newline adds no
  // empty line, while a blank line in the middle counts as one.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Decodes a base64 line of exactly `size` bytes; anything else is malformed data.
Result<std::string> decode_field(std::string_view line, size_t size) {
  auto bytes = decode_base64(line);
  // The detailed base64 error is dropped here; callers see one message for bad symbols and wrong
  // sizes alike.
  if (!bytes.ok() || bytes->size() != size) return fail(kInvalidEncoding);
  return bytes;
}

// The source must hold at least N bytes, since the copy doesn't check; the callers' fixed field
// sizes ensure it.
template <size_t N>
void copy_bytes(std::string_view from, std::array<uint8_t, N>& to) {
  std::copy_n(from.begin(), N, to.begin());
}

bool sodium_ready() {
  // sodium_init returns 1 when the library is already initialised, so only a negative result is a
  // failure. The static runs it once and keeps the outcome.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text) {
  const auto lines = split_lines(text);
  if (lines.size() < 2) return fail(kInvalidEncoding);
  // 42 bytes are a 2-byte tag, an 8-byte key id and a 32-byte key. The first line is not looked
  // at.
  auto bytes = QUELLON_TRY_VALUE(decode_field(lines[1], 42));
  const std::string_view algorithm = std::string_view(bytes).substr(0, 2);
  if (algorithm != "Ed" && algorithm != "ED") return fail(kUnsupportedAlgorithm);

  MinisignPublicKey key;
  copy_bytes(std::string_view(bytes).substr(2, 8), key.key_id);
  copy_bytes(std::string_view(bytes).substr(10, 32), key.key);
  return key;
}

Result<MinisignSignature> parse_minisign_signature(std::string_view text) {
  const auto lines = split_lines(text);
  if (lines.size() < 4) return fail(kInvalidEncoding);
  // 74 bytes are a 2-byte tag, an 8-byte key id and a 64-byte signature. Unlike the key's tag,
  // this one decides how the message is checked.
  auto signature_bytes = QUELLON_TRY_VALUE(decode_field(lines[1], 74));
  const std::string_view bytes = signature_bytes;

  MinisignSignature signature;
  if (bytes.substr(0, 2) == "Ed") {
    signature.algorithm = SignatureAlgorithm::Plain;
  } else if (bytes.substr(0, 2) == "ED") {
    signature.algorithm = SignatureAlgorithm::Prehashed;
  } else {
    return fail(kUnsupportedAlgorithm);
  }
  copy_bytes(bytes.substr(2, 8), signature.key_id);
  copy_bytes(bytes.substr(10, 64), signature.signature);

  if (!lines[2].starts_with(kTrustedCommentPrefix)) return fail(kInvalidEncoding);
  // The prefix is cut off because the global signature covers only the text after it.
  signature.trusted_comment = std::string(lines[2].substr(kTrustedCommentPrefix.size()));

  auto global = QUELLON_TRY_VALUE(decode_field(lines[3], 64));
  copy_bytes(std::string_view(global), signature.global_signature);
  return signature;
}

Status<> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                         std::string_view message) {
  // The key id proves nothing by itself; comparing it first gives a mismatched key its own error.
  if (key.key_id != signature.key_id) return fail(kWrongKey);
  if (!sodium_ready()) return fail(kVerificationFailed);

  const auto* message_bytes = reinterpret_cast<const unsigned char*>(message.data());
  std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
  const unsigned char* signed_bytes = message_bytes;
  unsigned long long signed_length = message.size();
  if (signature.algorithm == SignatureAlgorithm::Prehashed) {
    // A prehashed signature covers the 64-byte BLAKE2b digest, so the digest takes the message's
    // place below.
    crypto_generichash(digest.data(), digest.size(), message_bytes, message.size(), nullptr, 0);
    signed_bytes = digest.data();
    signed_length = digest.size();
  }
  if (crypto_sign_verify_detached(signature.signature.data(), signed_bytes, signed_length,
                                  key.key.data()) != 0) {
    return fail(kVerificationFailed);
  }

  // The signed bytes are the 64 raw signature bytes followed directly by the comment, which ties
  // the comment to this one signature.
  std::string global_message(signature.signature.begin(), signature.signature.end());
  global_message += signature.trusted_comment;
  if (crypto_sign_verify_detached(signature.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(global_message.data()),
                                  global_message.size(), key.key.data()) != 0) {
    return fail(kVerificationFailed);
  }
  return Ok{};
}

Result<std::string> decode_minisign_file_text(std::string_view base64_text) {
  auto bytes = QUELLON_TRY_VALUE(decode_base64(base64_text));
  // A base64 failure has already returned with its own message; this one is for text that decodes
  // but is not UTF-8.
  if (!is_valid_utf8(bytes)) {
    return fail("The signature " + std::string(base64_text) +
                " could not be decoded, please check if it is a valid base64 string. The "
                "signature must be the contents of the `.sig` file generated by the packaging "
                "tool, as a string.");
  }
  return bytes;
}

}  // namespace quellon::update
