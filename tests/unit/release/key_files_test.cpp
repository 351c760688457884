/*
 * Checks that key files made by the minisign tool can be read, that generated ones survive writing
 * and reading, and that unusable secret keys are refused with a fitting message. The first test
 * compares ids and keys across both sources. The second starts from an accepted key file and
 * mostly uses edited_key to change chosen bytes of its decoded second line, so that a row reaches
 * one particular check.
 */
#include "key_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "base64_encode.h"
#include "support/files.h"
#include "support/run_program.h"
#include "update/install/base64.h"

namespace quellon::release {
namespace {

namespace fs = std::filesystem;
using quellon::support::read_file;
using quellon::support::run_program;

// A key pair made by the reference tool, without a password.
struct ReferenceKeys {
  // Runs the tool in a new directory: -G generates the pair and -W leaves out the password, since
  // a protected key would be refused by read_secret_key_file.
  ReferenceKeys() {
    // Not const, because mkdtemp replaces the six X characters in place.
    std::string name = (fs::temp_directory_path() / "quellon-keys-XXXXXX").native();
    dir = mkdtemp(name.data());
    const auto made = run_program({QUELLON_MINISIGN_TOOL, "-G", "-W", "-p",
                                   (dir / "ref.pub").native(), "-s", (dir / "ref.key").native()});
    EXPECT_EQ(made.status, 0) << made.err;
    public_text = read_file(dir / "ref.pub");
    secret_text = read_file(dir / "ref.key");
  }
  ~ReferenceKeys() { fs::remove_all(dir); }

  fs::path dir;
  std::string public_text;
  std::string secret_text;
};

TEST(KeyFiles, ReadsReferenceKeysAndWritesWhatTheyRead) {
  const ReferenceKeys reference;
  const auto key = read_secret_key_file(reference.secret_text);
  ASSERT_TRUE(key.ok()) << key.error();
  const auto reference_public = update::parse_minisign_public_key(reference.public_text);
  ASSERT_TRUE(reference_public.ok());
  // The public half here comes from the secret key file alone and must match what the tool wrote
  // to its public key file.
  EXPECT_EQ(key->public_key().key_id, reference_public->key_id);
  EXPECT_EQ(key->public_key().key, reference_public->key);
  // The comment names the same id; the reference tool drops leading zeros, we write all 16 digits.
  const auto comment_id = [](const std::string& text) {
    const std::string comment = text.substr(0, text.find('\n'));
    const std::string prefix = "untrusted comment: minisign public key ";
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a lambda that returns a
    // value.
    EXPECT_EQ(comment.substr(0, prefix.size()), prefix);
    // Parsed as a hexadecimal number, so 00AB and AB both give 171 and leading zeros do not
    // matter.
    return std::stoull(comment.substr(prefix.size()), nullptr, 16);
  };
  EXPECT_EQ(comment_id(public_key_file_text(*key)), comment_id(reference.public_text));

  const SigningKey fresh = generate_signing_key();
  const auto reread = read_secret_key_file(secret_key_file_text(fresh));
  ASSERT_TRUE(reread.ok()) << reread.error();
  EXPECT_EQ(reread->key_id, fresh.key_id);
  EXPECT_EQ(reread->secret, fresh.secret);
  const auto fresh_public = update::parse_minisign_public_key(public_key_file_text(fresh));
  ASSERT_TRUE(fresh_public.ok());
  EXPECT_EQ(fresh_public->key, fresh.public_key().key);
}

// The decoded secret-key line of `text`, changed by `edit`, written back as a key file.
std::string edited_key(const std::string& text, const std::function<void(std::string&)>& edit) {
  // The first line is the comment, the second the base64 data. For "c\nQUJD\n" line_start is 2 and
  // the next newline is at 6, so the 4 characters between them are decoded, to "ABC".
  const size_t line_start = text.find('\n') + 1;
  std::string line = text.substr(line_start, text.find('\n', line_start) - line_start);
  std::string bytes = *update::decode_base64(line);
  edit(bytes);
  return text.substr(0, line_start) + encode_base64(bytes) + "\n";
}

// Bytes 0, 2 and 4 each begin a two-letter algorithm name: signature, key derivation, checksum.
// Byte 70 lies in the seed, and the checksum occupies bytes 126 to 157, so cutting the data to 150
// bytes removes its end.
TEST(KeyFiles, RefusesKeysItCannotSignWith) {
  const std::string valid = secret_key_file_text(generate_signing_key());
  const struct {
    const char* what;
    std::string text;
    std::string error;
  } cases[] = {
      {"password-protected", edited_key(valid, [](std::string& b) { b.replace(2, 2, "Sc"); }),
       "the secret key is protected by a password; use an unencrypted key (made by "
       "`quellon-release keygen`, or remove the password with `minisign -C -W`)"},
      {"unknown key derivation", edited_key(valid, [](std::string& b) { b.replace(2, 2, "Xy"); }),
       "the secret key names an unknown key-derivation algorithm"},
      {"unknown checksum", edited_key(valid, [](std::string& b) { b.replace(4, 2, "B3"); }),
       "the secret key names an unknown checksum algorithm"},
      {"not Ed25519", edited_key(valid, [](std::string& b) { b.replace(0, 2, "EX"); }),
       "the secret key is not an Ed25519 minisign key"},
      {"damaged seed", edited_key(valid, [](std::string& b) { b[70] ^= 1; }),
       "the secret key is damaged: its checksum does not match"},
      {"damaged seed, checksum left out",
       edited_key(valid,
                  [](std::string& b) {
                    // The same damage as in the row above, but with the checksum zeroed, which the
                    // reader takes as left out. The damage then has to be found by comparing the
                    // public half with the seed.
                    b[70] ^= 1;
                    b.replace(126, 32, std::string(32, '\0'));
                  }),
       "the secret key is damaged: its public half does not match its seed"},
      {"truncated", edited_key(valid, [](std::string& b) { b.resize(150); }),
       "the file is not a minisign secret key"},
      {"public key file", public_key_file_text(generate_signing_key()),
       "the file is not a minisign secret key"},
      {"one line", valid.substr(0, valid.find('\n')), "the file is not a minisign secret key"},
  };
  for (const auto& c : cases) {
    const auto key = read_secret_key_file(c.text);
    ASSERT_FALSE(key.ok()) << c.what;
    EXPECT_EQ(key.error(), c.error) << c.what;
  }
}

}  // namespace
}  // namespace quellon::release
