/*
 * Chains the checks an archive has to pass, from decoding the key and signature to comparing
 * versions; the first step that fails ends the chain with its error.
 */
#include "update/install/verify.h"

#include "update/install/minisign.h"
#include "update/install/signed_version.h"

namespace quellon::update {

Status<> verify_release(std::string_view archive, std::string_view pubkey_setting,
                        std::string_view signature_text, std::string_view offered_version) {
  const auto key_text = QUELLON_TRY_VALUE(decode_minisign_file_text(pubkey_setting));
  const auto key = QUELLON_TRY_VALUE(parse_minisign_public_key(key_text));

  const auto signature_file = QUELLON_TRY_VALUE(decode_minisign_file_text(signature_text));
  const auto signature = QUELLON_TRY_VALUE(parse_minisign_signature(signature_file));

  // Has to come before the trusted comment is used: the version in it counts only once the
  // signature is accepted.
  QUELLON_TRY(verify_minisign(key, signature, archive));
  return check_signed_version(signature.trusted_comment, offered_version);
}

Status<> verify_update(std::string_view archive, std::string_view pubkey_setting,
                       std::string_view signature_text, std::string_view offered_version,
                       std::string_view current_version) {
  QUELLON_TRY(verify_release(archive, pubkey_setting, signature_text, offered_version));
  // verify_release has already tied offered_version to the signed one, so this orders the signed
  // version against the running one.
  return check_newer_version(offered_version, current_version);
}

}  // namespace quellon::update
