/*
 * Writes the trusted comment and the text of a minisign signature file. The comment is built
 * first, because signature_file_text signs it along with the message signature; changing either
 * afterwards invalidates the second signature. Both signatures come from the same key through
 * sign_detached.
 */
#include "signing.h"

#include <sodium.h>

#include <array>

#include "base64_encode.h"

namespace quellon::release {
namespace {

std::array<uint8_t, 64> sign_detached(const SigningKey& key, std::string_view message) {
  std::array<uint8_t, 64> signature{};
  crypto_sign_detached(signature.data(), nullptr,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       key.secret.data());
  return signature;
}

// A view, not a copy: the array must outlive it.
std::string_view bytes_of(const std::array<uint8_t, 64>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

Result<std::string> release_trusted_comment(std::int64_t timestamp, std::string_view file_name,
                                            std::string_view version) {
  // TAB separates the comment's fields, and a line break would end its line in the signature file.
  if (file_name.find_first_of("\t\r\n") != std::string_view::npos) {
    return fail("the archive's file name contains a TAB or a line break");
  }
  return "timestamp:" + std::to_string(timestamp) + "\tfile:" + std::string(file_name) +
         "\tversion:" + std::string(version);
}

std::string signature_file_text(const SigningKey& key, std::string_view message,
                                std::string_view trusted_comment) {
  // A function-local static, so libsodium is initialised once, on the first call.
  static const bool sodium_ready = sodium_init() >= 0;
  (void)sodium_ready;  // hashing and signing work without it, only slower
  std::array<uint8_t, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash(digest.data(), digest.size(),
                     reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                     nullptr, 0);
  const auto signature =
      sign_detached(key, {reinterpret_cast<const char*>(digest.data()), digest.size()});

  // Raw bytes until encoded below: the 2-byte tag, the key id, then the 64-byte signature of the
  // digest, not of the message itself.
  std::string signature_line = "ED";
  signature_line.append(reinterpret_cast<const char*>(key.key_id.data()), key.key_id.size());
  signature_line += bytes_of(signature);

  // Covers the 64 raw signature bytes and the comment text alone, without the "trusted comment: "
  // label or the line break.
  std::string global_message(bytes_of(signature));
  global_message += trusted_comment;
  const auto global_signature = sign_detached(key, global_message);

  return "untrusted comment: signature from quellon-release secret key\n" +
         encode_base64(signature_line) + "\ntrusted comment: " + std::string(trusted_comment) +
         "\n" + encode_base64(bytes_of(global_signature)) + "\n";
}

}  // namespace quellon::release
