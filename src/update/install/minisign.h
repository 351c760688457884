#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace quellon::update {

using KeyId = std::array<uint8_t, 8>;

struct MinisignPublicKey {
  KeyId key_id{};
  std::array<uint8_t, 32> key{};
};

enum class SignatureAlgorithm { Plain, Prehashed };  // "Ed" and "ED"

struct MinisignSignature {
  SignatureAlgorithm algorithm = SignatureAlgorithm::Prehashed;
  KeyId key_id{};
  std::array<uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<uint8_t, 64> global_signature{};
};

// Reads the text of a public-key file: an untrusted comment line, then the key line.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text);

// Reads the text of a signature file: untrusted comment, signature line, trusted comment line,
// global signature line.
Result<MinisignSignature> parse_minisign_signature(std::string_view text);

// Checks the key id, the signature over `message` and the global signature over the trusted
// comment.
Status<> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                         std::string_view message);

// Decodes a setting or manifest value that holds a minisign file as base64 text, requiring the
// decoded bytes to be UTF-8.
Result<std::string> decode_minisign_file_text(std::string_view base64_text);

}  // namespace quellon::update
