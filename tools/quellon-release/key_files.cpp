/*
 * Makes Ed25519 signing keys and converts them to and from minisign's text files. The secret-key
 * writer joins the fields in the order that the offsets below describe, and the reader takes them
 * apart by those offsets, so the two must change together. Both use the same checksum function.
 * The reader returns a key only after the format, the checksum if there is one, and the match
 * between seed and public half have passed.
 */
#include "key_files.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>

#include "base64_encode.h"
#include "update/install/base64.h"

namespace quellon::release {
namespace {

// Layout of the decoded secret-key line.
constexpr size_t kSignatureAlgorithmAt = 0;
constexpr size_t kKdfAlgorithmAt = 2;
constexpr size_t kChecksumAlgorithmAt = 4;
// The algorithm fields fill bytes 0 to 5, and 6 + 32 + 8 + 8 = 54. The 8-byte key id then ends at
// 62, the 64-byte secret at 126 and the 32-byte checksum at 158.
constexpr size_t kKeyIdAt = 54;  // after the 32-byte salt and two 8-byte limits
constexpr size_t kSecretAt = 62;
constexpr size_t kChecksumAt = 126;
constexpr size_t kSecretKeySize = 158;

// The length is given because a view built from the literal alone would stop at the first NUL and
// be empty.
constexpr std::string_view kNoKdf("\0\0", 2);
constexpr std::string_view kScryptKdf = "Sc";

bool sodium_ready() {
  // sodium_init returns 0 the first time, 1 if it has already run and -1 on failure. The static
  // keeps the first result for later calls.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

template <size_t N>
std::string_view bytes_of(const std::array<uint8_t, N>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), N};
}

std::array<uint8_t, 32> secret_key_checksum(const SigningKey& key) {
  std::array<uint8_t, 32> checksum{};
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, checksum.size());
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>("Ed"), 2);
  crypto_generichash_update(&state, key.key_id.data(), key.key_id.size());
  crypto_generichash_update(&state, key.secret.data(), key.secret.size());
  crypto_generichash_final(&state, checksum.data(), checksum.size());
  return checksum;
}

// Skips the comment line without looking at it and returns a view into text, so text must outlive
// the result. Input without a newline gives an empty view, and a carriage return from a CRLF file
// is dropped.
std::string_view second_line(std::string_view text) {
  const size_t first_end = text.find('\n');
  if (first_end == std::string_view::npos) return {};
  std::string_view line = text.substr(first_end + 1);
  line = line.substr(0, line.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

update::MinisignPublicKey SigningKey::public_key() const {
  update::MinisignPublicKey key;
  key.key_id = key_id;
  // The public key is the second half of the 64-byte secret, so no separate copy has to be kept in
  // step.
  std::copy_n(secret.begin() + 32, 32, key.key.begin());
  return key;
}

SigningKey generate_signing_key() {
  sodium_ready();
  SigningKey key;
  std::array<uint8_t, 32> public_key{};
  // libsodium also stores the public key in the last 32 bytes of the secret, so the separate
  // output is not kept.
  crypto_sign_keypair(public_key.data(), key.secret.data());
  randombytes_buf(key.key_id.data(), key.key_id.size());
  return key;
}

std::string key_id_text(const update::KeyId& key_id) {
  unsigned long long number = 0;
  // Going from the last byte to the first makes byte 0 the lowest: the bytes 01 02 03 04 05 06 07
  // 08 give 0807060504030201.
  for (auto byte = key_id.rbegin(); byte != key_id.rend(); ++byte) number = number << 8 | *byte;
  char text[17];
  std::snprintf(text, sizeof text, "%016llX", number);
  return text;
}

std::string public_key_file_text(const SigningKey& key) {
  const update::MinisignPublicKey public_key = key.public_key();
  std::string bytes = "Ed";
  bytes += bytes_of(public_key.key_id);
  bytes += bytes_of(public_key.key);
  return "untrusted comment: minisign public key " + key_id_text(key.key_id) + "\n" +
         encode_base64(bytes) + "\n";
}

std::string secret_key_file_text(const SigningKey& key) {
  std::string bytes = "Ed";
  bytes += kNoKdf;
  bytes += "B2";
  bytes += std::string(48, '\0');  // salt, operations limit, memory limit: unused without a KDF
  bytes += bytes_of(key.key_id);
  bytes += bytes_of(key.secret);
  // The lengths add up to 2 + 2 + 2 + 48 + 8 + 64 + 32 = 158, the size that the reader demands.
  bytes += bytes_of(secret_key_checksum(key));
  return "untrusted comment: minisign secret key (unencrypted)\n" + encode_base64(bytes) + "\n";
}

Result<SigningKey> read_secret_key_file(std::string_view text) {
  const auto decoded = update::decode_base64(second_line(text));
  // The exact size is checked first, so every fixed offset used below lies inside the decoded
  // bytes.
  if (!decoded.ok() || decoded->size() != kSecretKeySize) {
    return fail("the file is not a minisign secret key");
  }
  const std::string_view bytes = *decoded;
  if (bytes.substr(kSignatureAlgorithmAt, 2) != "Ed") {
    return fail("the secret key is not an Ed25519 minisign key");
  }
  const std::string_view kdf = bytes.substr(kKdfAlgorithmAt, 2);
  if (kdf == kScryptKdf) {
    return fail(
        "the secret key is protected by a password; use an unencrypted key (made by "
        "`quellon-release keygen`, or remove the password with `minisign -C -W`)");
  }
  if (kdf != kNoKdf) return fail("the secret key names an unknown key-derivation algorithm");
  if (bytes.substr(kChecksumAlgorithmAt, 2) != "B2") {
    return fail("the secret key names an unknown checksum algorithm");
  }

  SigningKey key;
  std::copy_n(bytes.begin() + kKeyIdAt, key.key_id.size(), key.key_id.begin());
  std::copy_n(bytes.begin() + kSecretAt, key.secret.size(), key.secret.begin());

  const std::string_view checksum = bytes.substr(kChecksumAt, 32);
  // An all-zero checksum counts as absent and is not compared; the check of the public half
  // further down still runs.
  const bool checksum_left_out = checksum.find_first_not_of('\0') == std::string_view::npos;
  if (!checksum_left_out && checksum != bytes_of(secret_key_checksum(key))) {
    return fail("the secret key is damaged: its checksum does not match");
  }
  // The public half is stored after the seed; a key whose halves disagree would sign with one key
  // and announce another.
  sodium_ready();
  std::array<uint8_t, 32> derived_public{};
  std::array<uint8_t, 64> derived_secret{};
  // Reads only the first 32 bytes of key.secret, as the seed, and works out the public key that
  // belongs to it for the comparison below.
  crypto_sign_seed_keypair(derived_public.data(), derived_secret.data(), key.secret.data());
  sodium_memzero(derived_secret.data(), derived_secret.size());
  if (!std::equal(derived_public.begin(), derived_public.end(), key.secret.begin() + 32)) {
    return fail("the secret key is damaged: its public half does not match its seed");
  }
  return key;
}

}  // namespace quellon::release
