#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"
#include "update/install/minisign.h"

namespace quellon::release {

// An Ed25519 signing key with its minisign key id. `secret` is the 64-byte form that libsodium
// signs with: the 32-byte seed followed by the 32-byte public key.
struct SigningKey {
  update::KeyId key_id{};
  std::array<uint8_t, 64> secret{};

  update::MinisignPublicKey public_key() const;
};

// A new key pair with a random key id.
SigningKey generate_signing_key();

// The key id as minisign shows it: the id read as a little-endian number, in upper-case hex
// without leading zeros.
std::string key_id_text(const update::KeyId& key_id);

// "untrusted comment: minisign public key <id>", then the base64 of "Ed", key id, public key.
std::string public_key_file_text(const SigningKey& key);

// A minisign secret-key file that is not encrypted: key-derivation algorithm bytes 0x00 0x00 with
// salt and limits zero, checksum algorithm "B2" with the BLAKE2b-256 of "Ed", key id and secret
// key.
std::string secret_key_file_text(const SigningKey& key);

// Reads an unencrypted minisign secret-key file (ours, or one made with `minisign -G -W`, which
// leaves the checksum zero). A password-protected key is refused with a sentence that says how to
// make an unencrypted one.
Result<SigningKey> read_secret_key_file(std::string_view text);

}  // namespace quellon::release
