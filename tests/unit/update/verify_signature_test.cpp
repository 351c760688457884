/*
 * Checks verify_update against keys and signature files made by the real minisign tool. The
 * fixture creates two key pairs once for the suite, and its helpers sign an archive, take the
 * signature text apart, alter it and put it together again. Tests then pass the archive, the
 * base64 of the whole key and signature files, the offered version and the current version, and
 * compare the exact error. All helpers share fixed file names in one scratch directory, so their
 * calls must run one after another.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "install_test_support.h"
#include "update/install/verify.h"

// POSIX leaves this declaration to the program; run_tool passes it on so that a tool inherits the
// environment of the test.
extern char** environ;

namespace quellon::update {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScratchDir;

constexpr const char* kWrongKey =
    "The signature was created with a different key than the one provided";
constexpr const char* kFailed = "The signature verification failed";
constexpr const char* kInvalid = "Invalid encoding in minisign data";
constexpr const char* kUnsupported =
    "This signature algorithm is not supported by this implementation";

// Runs a tool with an argument vector (no shell), its standard output going to `output`.
void run_tool(const std::vector<std::string>& argv, const fs::path& output = "/dev/null") {
  // The pointers refer to the strings in argv, which therefore must stay unchanged until the spawn
  // call returns. The closing null marks the end of the list.
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Opens the output file as descriptor 1 in the child only, so the test's own standard output is
  // untouched. O_TRUNC matters because the helpers reuse their files: a shorter result would
  // otherwise keep the tail of the previous one.
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ), 0) << argv[0];
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  // Waiting for the exit makes the output file complete before a caller reads it. A failed ASSERT
  // leaves only this function; the caller carries on with the test marked as failed.
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << argv[0] << " failed";
}

class SignatureTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so all tests share both key pairs. "release" is
  // the default signer, and "other" serves to produce a signature by the wrong key. The -W option
  // creates keys without a password, so signing never stops to ask for one.
  static void SetUpTestSuite() {
    scratch_ = new ScratchDir();
    for (const char* name : {"release", "other"}) {
      run_tool({QUELLON_MINISIGN_TOOL, "-G", "-W", "-p", key_path(name, ".pub"), "-s",
                key_path(name, ".key")});
    }
  }
  static void TearDownTestSuite() { delete scratch_; }

  static std::string key_path(const std::string& name, const std::string& suffix) {
    return (scratch_->path() / (name + suffix)).native();
  }

  // Standard base64 of `bytes` from the coreutils encoder.
  static std::string encode(const std::string& bytes) {
    // encode() and decode() use the same two files in swapped roles, and each call overwrites
    // them, so results are returned as strings. With -w0 the output has no line break and can be
    // put back as a single line of a signature file.
    const fs::path raw = scratch_->path() / "raw";
    std::ofstream(raw, std::ios::binary) << bytes;
    run_tool({"base64", "-w0", raw.native()}, scratch_->path() / "encoded");
    return read_file(scratch_->path() / "encoded");
  }

  static std::string decode(const std::string& text) {
    const fs::path encoded = scratch_->path() / "encoded";
    std::ofstream(encoded, std::ios::binary) << text;
    run_tool({"base64", "-d", encoded.native()}, scratch_->path() / "raw");
    return read_file(scratch_->path() / "raw");
  }

  // The text of the signature file that minisign writes for `archive`.
  static std::string sign(const std::string& archive, const std::string& trusted_comment,
                          bool legacy = false, const std::string& key = "release") {
    // Every call overwrites the same archive and signature files; only the returned text outlives
    // the next call.
    const fs::path file = scratch_->path() / "update.tar.gz";
    std::ofstream(file, std::ios::binary) << archive;
    std::vector<std::string> argv = {QUELLON_MINISIGN_TOOL,
                                     "-S",
                                     "-s",
                                     key_path(key, ".key"),
                                     "-m",
                                     file.native(),
                                     "-x",
                                     file.native() + ".minisig",
                                     "-t",
                                     trusted_comment};
    // The legacy format signs the file contents directly, while the default signs a hash of them.
    // The verifier has to accept both.
    if (legacy) argv.push_back("-l");
    run_tool(argv);
    return read_file(file.native() + ".minisig");
  }

  static std::string public_key(const std::string& key = "release") {
    return read_file(key_path(key, ".pub"));
  }

  // Drops the newline of each line, and join() adds one after each, so text that ends in a newline
  // survives the round trip unchanged.
  static std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  static std::string join(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
  }

  // Replaces the raw bytes of line `index` (a base64 line) by `edit(bytes)`.
  static std::string edit_binary_line(const std::string& file_text, size_t index,
                                      const std::function<void(std::string&)>& edit) {
    // The altered bytes are encoded afresh, so the line remains valid base64 and a refusal must
    // come from its contents. An index past the last line throws through at().
    auto lines = lines_of(file_text);
    std::string bytes = decode(lines.at(index));
    edit(bytes);
    lines[index] = encode(bytes);
    return join(lines);
  }

  static inline ScratchDir* scratch_ = nullptr;
};

// The explicit length keeps the zero byte and what follows: 13 bytes before it, the three control
// bytes and 13 after make 29. Without it the string would end after "archive bytes".
const std::string kArchive("archive bytes\0\1\2 of an update", 29);

TEST_F(SignatureTest, AcceptsWhatMinisignSigns) {
  struct Case {
    bool legacy;
    std::string comment;
    std::string offered;
  };
  // The signed version is read from a tab-separated field of the trusted comment. The first such
  // field counts, so 9.9.9 is ignored, and a leading v does not make it differ from the offered
  // version.
  const Case cases[] = {
      {true, "timestamp:1700000000\tversion:0.1.6", "0.1.6"},
      {false, "version:v0.1.6", "0.1.6"},
      {false, "timestamp:1\tversion:0.1.6-beta.2+build.5\tversion:9.9.9", "0.1.6-beta.2+build.5"},
      {false, "version:1.0.0", "1.0.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    const std::string& archive = kArchive;
    // The key and signature files already contain base64 lines; encode() wraps the whole text of
    // each file once more, which is the form verify_update expects.
    const auto verified =
        verify_update(archive, encode(public_key()), encode(sign(archive, c.comment, c.legacy)),
                      c.offered, "0.1.5");
    EXPECT_TRUE(verified.ok()) << verified.error();
  }
}

TEST_F(SignatureTest, RefusesWithTheMessageOfEachFault) {
  const std::string& archive = kArchive;
  std::string flipped = archive;
  // Changes one bit, turning 'h' (0x68) into 'i' (0x69), and keeps the length, so only the
  // signature check can notice.
  flipped[3] ^= 0x01;
  const std::string pinned = sign(archive, "timestamp:1\tversion:0.1.6");
  const std::string legacy = sign(archive, "timestamp:1\tversion:0.1.6", true);
  const std::string pubkey = public_key();

  // Cases are filled by position, so `current` must stay last for its default to apply where a
  // case leaves it out.
  struct Case {
    std::string name;
    std::string archive;
    std::string pubkey_text;
    std::string signature_text;
    std::string offered;
    std::string expected;
    std::string current = "0.1.5";
  };
  // An update never goes back, nor to a version it does not name.
  const auto not_newer = [](const std::string& signed_version, const std::string& current) {
    return "The update is signed for version " + signed_version +
           ", which is not newer than this version (" + current + "); it is not installed.";
  };
  // Each case departs from a valid update in one respect, so the expected text shows which check
  // refused it. For the version cases the signature itself is good: equal and older versions are
  // refused, 0.1.5-rc.1 counts as older than 0.1.5, and text that is no version is refused as not
  // newer. Differing build metadata, +a against +b, makes two versions different.
  const Case cases[] = {
      {"no signed version", archive, pubkey, sign(archive, "timestamp:1700000000\tfile:u.tar.gz"),
       "0.1.6", "The update is not signed for a version; it is not installed."},
      {"the same version", archive, pubkey, pinned, "0.1.6", not_newer("0.1.6", "0.1.6"), "0.1.6"},
      {"an older version", archive, pubkey, pinned, "0.1.6", not_newer("0.1.6", "0.2.0"), "0.2.0"},
      {"the release's pre-release", archive, pubkey, sign(archive, "version:0.1.5-rc.1"),
       "0.1.5-rc.1", not_newer("0.1.5-rc.1", "0.1.5")},
      {"not a version", archive, pubkey, sign(archive, "version:nightly 7"), "nightly 7",
       not_newer("nightly 7", "0.1.5")},
      {"another key", archive, pubkey, sign(archive, "version:0.1.6", false, "other"), "0.1.6",
       kWrongKey},
      {"flipped byte, prehashed", flipped, pubkey, pinned, "0.1.6", kFailed},
      {"flipped byte, legacy", flipped, pubkey, legacy, "0.1.6", kFailed},
      {"edited trusted comment", archive, pubkey,
       [&] {
         // The edited comment agrees with the offered 0.1.7, so the version checks would pass; the
         // refusal comes from the signature that covers the trusted comment.
         auto lines = lines_of(pinned);
         lines[2] = "trusted comment: timestamp:1\tversion:0.1.7";
         return join(lines);
       }(),
       "0.1.7", kFailed},
      {"signed for another version", archive, pubkey, pinned, "0.1.7",
       "The update was signed for version 0.1.6 but the update endpoint announced version 0.1.7. "
       "The endpoint response may have been tampered with to force installing a different "
       "release."},
      {"build metadata differs", archive, pubkey, sign(archive, "version:v0.1.6+a"), "0.1.6+b",
       "The update was signed for version v0.1.6+a but the update endpoint announced version "
       "0.1.6+b. The endpoint response may have been tampered with to force installing a "
       "different release."},
      {"signature algorithm", archive, pubkey,
       edit_binary_line(pinned, 1, [](std::string& b) { b[0] = 'X'; }), "0.1.6", kUnsupported},
      {"key algorithm", archive, edit_binary_line(pubkey, 1, [](std::string& b) { b[1] = 'x'; }),
       pinned, "0.1.6", kUnsupported},
      {"short signature line", archive, pubkey,
       edit_binary_line(pinned, 1, [](std::string& b) { b.pop_back(); }), "0.1.6", kInvalid},
      {"long key line", archive, edit_binary_line(pubkey, 1, [](std::string& b) { b += 'k'; }),
       pinned, "0.1.6", kInvalid},
      {"short global signature", archive, pubkey,
       edit_binary_line(pinned, 3, [](std::string& b) { b.resize(63); }), "0.1.6", kInvalid},
      {"no trusted comment prefix", archive, pubkey,
       [&] {
         auto lines = lines_of(pinned);
         lines[2] = "comment: timestamp:1\tversion:0.1.6";
         return join(lines);
       }(),
       "0.1.6", kInvalid},
      {"three lines", archive, pubkey,
       [&] {
         // Removes the last line, which holds the global signature.
         auto lines = lines_of(pinned);
         lines.pop_back();
         return join(lines);
       }(),
       "0.1.6", kInvalid},
      {"key without its key line", archive, lines_of(pubkey)[0], pinned, "0.1.6", kInvalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto verified = verify_update(c.archive, encode(c.pubkey_text), encode(c.signature_text),
                                        c.offered, c.current);
    ASSERT_FALSE(verified.ok());
    EXPECT_EQ(verified.error(), c.expected);
  }
}

TEST_F(SignatureTest, ReportsUndecodableSettings) {
  const std::string& archive = kArchive;
  const std::string signature = encode(sign(archive, "version:0.1.6"));
  const std::string pubkey = encode(public_key());
  struct Case {
    std::string pubkey_setting;
    std::string signature_text;
    std::string expected;
  };
  // The first two cases show that the decoder's own messages come through unchanged, for the key
  // as for the signature. Base64 text has a length divisible by four, so dropping one character
  // always leaves it incomplete. The last value is well-formed base64, so it is refused for what
  // it decodes to.
  const Case cases[] = {
      {"Zm9v!A==", signature, "Invalid symbol 33, offset 4."},
      {pubkey, signature.substr(0, signature.size() - 1), "Invalid padding"},
      {pubkey, "//79",
       "The signature //79 could not be decoded, please check if it is a valid base64 string. "
       "The signature must be the contents of the `.sig` file generated by the packaging tool, "
       "as a string."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    const auto verified =
        verify_update(archive, c.pubkey_setting, c.signature_text, "0.1.6", "0.1.5");
    ASSERT_FALSE(verified.ok());
    EXPECT_EQ(verified.error(), c.expected);
  }
}

}  // namespace
}  // namespace quellon::update
