#include "update/install/verify.h"

#include "update/install/minisign.h"
#include "update/install/signed_version.h"

namespace quellon::update {

Status<> verify_release(std::string_view archive, std::string_view pubkey_setting,
                        std::string_view signature_text, std::string_view offered_version) {
  const auto key_text = decode_minisign_file_text(pubkey_setting);
  if (!key_text.ok()) return key_text.failure();
  const auto key = parse_minisign_public_key(*key_text);
  if (!key.ok()) return key.failure();

  const auto signature_file = decode_minisign_file_text(signature_text);
  if (!signature_file.ok()) return signature_file.failure();
  const auto signature = parse_minisign_signature(*signature_file);
  if (!signature.ok()) return signature.failure();

  QUELLON_TRY(verify_minisign(*key, *signature, archive));
  return check_signed_version(signature->trusted_comment, offered_version);
}

Status<> verify_update(std::string_view archive, std::string_view pubkey_setting,
                       std::string_view signature_text, std::string_view offered_version,
                       std::string_view current_version) {
  QUELLON_TRY(verify_release(archive, pubkey_setting, signature_text, offered_version));
  return check_newer_version(offered_version, current_version);
}

}  // namespace quellon::update
