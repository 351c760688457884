// The minisign readers and verifier on any text, against a fixture made by the real minisign
// tool at build time (QUELLON_MINISIGN_FIXTURE): one public key, one message and its genuine
// signatures. The input is read as a signature file, as a public-key file and, base64-encoded,
// as the two settings that the update verification takes.
//
// Properties: nothing but a genuine signature file verifies (no forgery, no second form of the
// same signature, no altered trusted comment); no key but the fixture's verifies its signature;
// the whole update verification accepts exactly those, and only for the signed version.
#include <sodium.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/utf8.h"
#include "fuzz_support.h"
#include "update/install/base64.h"
#include "update/install/minisign.h"
#include "update/install/signed_version.h"
#include "update/install/verify.h"

namespace {

using namespace quellon::update;

std::string read_fixture(const char* name) {
  std::ifstream in(std::string(QUELLON_MINISIGN_FIXTURE) + "/" + name, std::ios::binary);
  FUZZ_CHECK(in.good());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string encode_base64(std::string_view bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating NUL
  return out;
}

bool same_signature(const MinisignSignature& a, const MinisignSignature& b) {
  return a.algorithm == b.algorithm && a.key_id == b.key_id && a.signature == b.signature &&
         a.trusted_comment == b.trusted_comment && a.global_signature == b.global_signature;
}

struct Fixture {
  Fixture() {
    FUZZ_CHECK(sodium_init() >= 0);
    message = read_fixture("message");
    key_file = read_fixture("key.pub");
    auto parsed_key = parse_minisign_public_key(key_file);
    FUZZ_CHECK(parsed_key.ok());
    key = *parsed_key;
    for (const char* name : {"prehashed.minisig", "legacy.minisig"}) {
      auto signature = parse_minisign_signature(read_fixture(name));
      FUZZ_CHECK(signature.ok() && verify_minisign(key, *signature, message).ok());
      genuine.push_back(*signature);
    }
  }

  bool is_genuine(const MinisignSignature& signature) const {
    for (const auto& g : genuine)
      if (same_signature(signature, g)) return true;
    return false;
  }

  std::string message;
  std::string key_file;
  MinisignPublicKey key;
  std::vector<MinisignSignature> genuine;
};

const Fixture& fixture() {
  static const Fixture instance;
  return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Fixture& f = fixture();
  const std::string_view input = quellon::fuzz::as_text(data, size);

  const auto signature = parse_minisign_signature(input);
  if (signature.ok() && verify_minisign(f.key, *signature, f.message).ok())
    FUZZ_CHECK(f.is_genuine(*signature));

  if (const auto key = parse_minisign_public_key(input); key.ok()) {
    for (const auto& genuine : f.genuine) {
      if (verify_minisign(*key, genuine, f.message).ok())
        FUZZ_CHECK(key->key == f.key.key && key->key_id == f.key.key_id);
    }
  }

  // The settings arrive as base64 of the files; the input stands for either file.
  const std::string input_setting = encode_base64(input);
  const std::string key_setting = encode_base64(f.key_file);
  if (verify_update(f.message, key_setting, input_setting, "0.1.6", "0.1.5").ok()) {
    FUZZ_CHECK(signature.ok() && f.is_genuine(*signature));
    FUZZ_CHECK(check_signed_version(signature->trusted_comment, "0.1.6").ok());
  }
  FUZZ_CHECK(!verify_update(f.message, key_setting, input_setting, "0.1.7", "0.1.5").ok());
  FUZZ_CHECK(!verify_update(f.message, key_setting, input_setting, "0.1.6", "0.1.6").ok());

  // The input as the base64 text of a setting: the file text is the decoded bytes, as UTF-8.
  if (const auto text = decode_minisign_file_text(input); text.ok()) {
    const auto bytes = decode_base64(input);
    FUZZ_CHECK(bytes.ok() && *bytes == *text && quellon::is_valid_utf8(*text));
  }
  return 0;
}
