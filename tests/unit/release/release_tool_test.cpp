// The release tool as publishers run it, against the reference minisign tool in both directions
// and against the shell's own manifest reader.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "base64_encode.h"
#include "config/build_options.h"
#include "support/files.h"
#include "support/run_program.h"
#include "update/client/manifest.h"

namespace quellon::release {
namespace {

namespace fs = std::filesystem;
using quellon::support::ProgramRun;
using quellon::support::read_file;
using quellon::support::run_program;

// The signing test expects this name, without its directory, in the trusted comment. It is also
// the default archive for verify and the last part of the download URLs.
constexpr const char* kArchiveName = "quellon-office-desktop-0.1.6.tar.gz";
// The tests compare these messages with the tool's whole error output, so the final newline is
// part of the expectation.
constexpr const char* kVerificationFailed = "The signature verification failed\n";
constexpr const char* kWrongKey =
    "The signature was created with a different key than the one provided\n";

// Builds the full text expected when a signature is valid but names another version. The order of
// the arguments matters: signed_for("0.1.6", "0.1.7") means signed as 0.1.6 but offered as 0.1.7.
std::string signed_for(const std::string& signed_version, const std::string& offered) {
  return "The update was signed for version " + signed_version +
         " but the update endpoint announced version " + offered +
         ". The endpoint response may have been tampered with to force installing a different "
         "release.\n";
}

// One temporary directory, two key pairs and one archive are made once and shared by the whole
// suite. Tests add files under names of their own and must leave the shared keys and the archive
// unchanged, because the other tests depend on them in whatever order they run.
class ReleaseTool : public ::testing::Test {
 protected:
  // Makes one key pair with each tool, so that every signature can be tried across tools. A failed
  // ASSERT here returns at once and leaves the later fixtures unmade.
  static void SetUpTestSuite() {
    std::string name = (fs::temp_directory_path() / "quellon-release-test-XXXXXX").native();
    // mkdtemp replaces the X characters in place, so it needs the writable buffer of name. dir_
    // has to be set before the first call to path(), which dereferences it.
    dir_ = new fs::path(mkdtemp(name.data()));
    const auto ours =
        release({"keygen", "--public-key", path("ours.pub"), "--secret-key", path("ours.key")});
    ASSERT_EQ(ours.status, 0) << ours.err;
    // With -W the reference key gets no password, so minisign can sign later without a prompt.
    const auto reference = minisign({"-G", "-W", "-p", path("ref.pub"), "-s", path("ref.key")});
    ASSERT_EQ(reference.status, 0) << reference.err;
    std::string archive;
    // Fills the archive with a repeatable pattern of byte values from 0 to 250, zero bytes
    // included: i = 1 gives 138 and i = 2 gives 25. The largest product, 69999 * 7919, still fits
    // in an int.
    for (int i = 0; i < 70000; ++i) archive += static_cast<char>((i * 7919) % 251);
    write(kArchiveName, archive);
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_;
  }

  // Turns a bare file name into a path in the suite's directory. The tools receive these full
  // paths, so the working directory of the test does not matter.
  static std::string path(const std::string& name) { return (*dir_ / name).native(); }
  // Binary mode keeps the bytes exactly as given. The temporary stream is flushed and closed at
  // the end of the statement, so a tool started next sees the complete file.
  static void write(const std::string& name, const std::string& text) {
    std::ofstream(path(name), std::ios::binary) << text;
  }
  static std::string read(const std::string& name) { return read_file(path(name)); }

  // args is taken by value, so putting the program path in front changes only this copy. Callers
  // pass just the subcommand and its options.
  static ProgramRun release(std::vector<std::string> args) {
    args.insert(args.begin(), QUELLON_RELEASE_TOOL);
    return run_program(args);
  }
  static ProgramRun minisign(std::vector<std::string> args) {
    args.insert(args.begin(), QUELLON_MINISIGN_TOOL);
    return run_program(args);
  }
  // Takes bare file names and adds the directory itself, while version is passed through as typed.
  // The archive comes last, as the positional argument.
  static ProgramRun verify(const std::string& public_key, const std::string& signature,
                           const std::string& version, const std::string& archive = kArchiveName) {
    return release({"verify", "--public-key", path(public_key), "--signature", path(signature),
                    "--version", version, path(archive)});
  }
  // Returns the second line of a public-key file, the key itself, without the comment above it or
  // the newline after it. If the last newline is absent, the length passed to substr is too large
  // and substr cuts it at the end of the text.
  static std::string key_line(const std::string& public_key) {
    const std::string text = read(public_key);
    const size_t start = text.find('\n') + 1;
    return text.substr(start, text.find('\n', start) - start);
  }

  // A pointer, so that the directory path can be created in SetUpTestSuite and deleted in
  // TearDownTestSuite instead of living as a static object.
  static fs::path* dir_;
};

fs::path* ReleaseTool::dir_ = nullptr;

TEST_F(ReleaseTool, SignatureVerifiesWithMinisign) {
  // The version is given with a leading v, yet the trusted comment must say version:0.1.6, so the
  // tool has to drop the prefix before it signs. The archive is given as a full path and only its
  // last part may appear in the comment.
  const auto signed_run = release({"sign", "--secret-key", path("ours.key"), "--version", "v0.1.6",
                                   "--output", path("ours.sig"), path(kArchiveName)});
  ASSERT_EQ(signed_run.status, 0) << signed_run.err;
  const std::string signature = read("ours.sig");
  // The fields must be separated by tabs and come in this order. The newline at each end of the
  // pattern makes it cover the whole line, so an extra field would fail the test.
  EXPECT_TRUE(std::regex_search(
      signature, std::regex("\ntrusted comment: timestamp:[0-9]+\tfile:"
                            "quellon-office-desktop-0\\.1\\.6\\.tar\\.gz\tversion:0\\.1\\.6\n")))
      << signature;

  // -H insists on a prehashed signature; the reference tool prints the trusted comment it checked
  // with the global signature.
  for (const auto& key : std::vector<std::vector<std::string>>{{"-p", path("ours.pub")},
                                                               {"-P", key_line("ours.pub")}}) {
    auto args =
        std::vector<std::string>{"-V", "-H", "-x", path("ours.sig"), "-m", path(kArchiveName)};
    // The public key is passed once as a file with -p and once as the bare key text with -P, which
    // also proves that the second line of our file is a complete key.
    args.insert(args.end(), key.begin(), key.end());
    const auto checked = minisign(args);
    EXPECT_EQ(checked.status, 0) << checked.err;
    EXPECT_NE(checked.out.find("Trusted comment: timestamp:"), std::string::npos) << checked.out;
  }
  // The same signature must satisfy our own verifier when asked for the plain version.
  EXPECT_EQ(verify("ours.pub", "ours.sig", "0.1.6").status, 0);
}

TEST_F(ReleaseTool, TamperingFailsBothVerifiers) {
  ASSERT_EQ(release({"sign", "--secret-key", path("ours.key"), "--version", "0.1.6", "--output",
                     path("good.sig"), path(kArchiveName)})
                .status,
            0);
  const std::string good = read("good.sig");
  std::string archive = read(kArchiveName);
  // Flips one bit of the byte at offset 35000, which changes from 0x07 to 0x27. The length stays
  // the same, so only the content can give the change away.
  archive[archive.size() / 2] ^= 0x20;
  write("changed.tar.gz", archive);
  // A trusted comment edited to name another version: only the global signature catches it.
  write("comment.sig", std::regex_replace(good, std::regex("version:0\\.1\\.6"), "version:0.1.7"));

  // Each row damages one thing: the archive under an intact signature, or the trusted comment over
  // an intact archive.
  const struct {
    const char* signature;
    const char* archive;
  } cases[] = {{"good.sig", "changed.tar.gz"}, {"comment.sig", kArchiveName}};
  for (const auto& c : cases) {
    const auto reference =
        minisign({"-V", "-p", path("ours.pub"), "-x", path(c.signature), "-m", path(c.archive)});
    EXPECT_NE(reference.status, 0) << c.signature << " " << c.archive;
    // Asking for 0.1.7 matches the edited comment, so that row cannot fail for a version mismatch.
    // The other row is signed for 0.1.6 and must still report a failed verification, which shows
    // that the signature is judged before the version.
    const auto ours = verify("ours.pub", c.signature, "0.1.7", c.archive);
    EXPECT_EQ(ours.status, 1) << c.signature << " " << c.archive;
    EXPECT_EQ(ours.err, kVerificationFailed) << c.signature << " " << c.archive;
  }
}

TEST_F(ReleaseTool, VerifiesMinisignSignaturesAsTheShellDoes) {
  // Option -t sets the trusted comment, so the signature carries the version field that our
  // verifier looks for.
  ASSERT_EQ(minisign({"-S", "-s", path("ref.key"), "-x", path("ref.sig"), "-t",
                      "timestamp:1700000000\tversion:0.1.6", "-m", path(kArchiveName)})
                .status,
            0);
  // Option -l asks for the older signature format, which signs the file itself and not its hash.
  // The comment leaves out the version on purpose.
  ASSERT_EQ(minisign({"-S", "-l", "-s", path("ref.key"), "-x", path("legacy.sig"), "-t",
                      "timestamp:1700000000\tfile:x", "-m", path(kArchiveName)})
                .status,
            0);
  // In the wrong-key row the version is correct, so the key alone explains the failure. The row
  // with v0.1.6 shows that a leading v in the requested version is ignored.
  const struct {
    const char* public_key;
    const char* signature;
    const char* version;
    int status;
    std::string err;
  } cases[] = {
      {"ref.pub", "ref.sig", "0.1.6", 0, ""},
      {"ref.pub", "ref.sig", "v0.1.6", 0, ""},
      {"ref.pub", "ref.sig", "0.1.7", 1, signed_for("0.1.6", "0.1.7")},
      {"ours.pub", "ref.sig", "0.1.6", 1, kWrongKey},
      // No version field: nothing the shell would install.
      {"ref.pub", "legacy.sig", "0.1.6", 1,
       "The update is not signed for a version; it is not installed.\n"},
  };
  for (const auto& c : cases) {
    const auto run = verify(c.public_key, c.signature, c.version);
    EXPECT_EQ(run.status, c.status) << c.signature << " " << c.version;
    // Successful rows expect an empty error text, so a warning on a good signature would fail as
    // well.
    EXPECT_EQ(run.err, c.err) << c.signature << " " << c.version;
  }
}

TEST_F(ReleaseTool, KeysWorkWithTheOtherTool) {
  // Our unencrypted secret key needs no password: minisign signs with it at once.
  const auto signed_by_minisign =
      minisign({"-S", "-s", path("ours.key"), "-x", path("by-minisign.sig"), "-t", "version:0.1.6",
                "-m", path(kArchiveName)});
  ASSERT_EQ(signed_by_minisign.status, 0) << signed_by_minisign.err;
  EXPECT_EQ(minisign({"-V", "-p", path("ours.pub"), "-x", path("by-minisign.sig"), "-m",
                      path(kArchiveName)})
                .status,
            0);
  // The trusted comment holds nothing but the version field, so the verifier must accept a
  // signature without the timestamp and file fields that our own tool writes.
  EXPECT_EQ(verify("ours.pub", "by-minisign.sig", "0.1.6").status, 0);

  // And we sign with minisign's unencrypted key.
  ASSERT_EQ(release({"sign", "--secret-key", path("ref.key"), "--version", "0.1.6", "--output",
                     path("by-us.sig"), path(kArchiveName)})
                .status,
            0);
  EXPECT_EQ(minisign({"-V", "-H", "-p", path("ref.pub"), "-x", path("by-us.sig"), "-m",
                      path(kArchiveName)})
                .status,
            0);
}

// A minisign key whose password was removed with `minisign -C -W` keeps the checksum that minisign
// computed (keys made with -W leave it zero): we check it the same way and sign with the key. The
// fixture was made once with the real tool (`minisign -G`, then `minisign -C -W`).
TEST_F(ReleaseTool, SignsWithAMinisignKeyWhosePasswordWasRemoved) {
  // The fixture lies outside the temporary directory, so its paths are built here and not with
  // path(). Only the signature made from it goes into the suite's directory.
  const std::string fixture = std::string(QUELLON_TEST_DATA_DIR) + "/release/";
  const auto signed_run =
      release({"sign", "--secret-key", fixture + "minisign-password-removed.key", "--version",
               "0.1.6", "--output", path("unlocked.sig"), path(kArchiveName)});
  ASSERT_EQ(signed_run.status, 0) << signed_run.err;
  // Checking with the fixture's own public half proves that the secret key was read correctly, not
  // merely that some signature was written.
  EXPECT_EQ(minisign({"-V", "-H", "-p", fixture + "minisign-password-removed.pub", "-x",
                      path("unlocked.sig"), "-m", path(kArchiveName)})
                .status,
            0);
}

// Key ids are 16 hexadecimal digits, leading zeros included, in the public key's comment and in
// keygen's output, and the same number as the id that minisign reads from a signature made with
// the key.
// A hundred keys: one in sixteen has a leading zero nibble.
TEST_F(ReleaseTool, KeyIdsAreTheSixteenDigitsMinisignReads) {
  // Group 1 captures the hexadecimal id. Its length is left open because the printed number may be
  // shorter than sixteen digits.
  const std::regex minisign_id("Signature key id in .* is ([0-9A-F]+)\n");
  // With random ids, the chance that no key in a hundred starts with a zero digit is (15/16)^100,
  // about 0.2 percent, so padding is almost certainly exercised on each run.
  for (int i = 0; i < 100; ++i) {
    SCOPED_TRACE(i);
    // Each round reuses the same two file names, so --force is needed from the second round on.
    const auto made = release(
        {"keygen", "--force", "--public-key", path("id.pub"), "--secret-key", path("id.key")});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string comment = read("id.pub").substr(0, read("id.pub").find('\n'));
    // The id is whatever follows the last space of the first line. The next check rebuilds the
    // whole line from it, which pins the wording in front of the id too.
    const std::string id = comment.substr(comment.rfind(' ') + 1);
    EXPECT_EQ(comment, "untrusted comment: minisign public key " + id);
    // regex_match must cover the entire string, so an id of fifteen digits or one in lower case
    // fails.
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9A-F]{16}"))) << id;
    EXPECT_NE(made.out.find("Key id: " + id + "\n"), std::string::npos) << made.out;

    ASSERT_EQ(release({"sign", "--secret-key", path("id.key"), "--version", "0.1.6", "--output",
                       path("id.sig"), path(kArchiveName)})
                  .status,
              0);
    // Checked against another key, minisign names the signature's key id.
    const auto checked =
        minisign({"-V", "-p", path("ref.pub"), "-x", path("id.sig"), "-m", path(kArchiveName)});
    // The two streams are joined because the id matters here, not the stream it is printed on. The
    // match results point into this string, so it has to stay alive while found is used.
    const std::string said = checked.err + checked.out;
    std::smatch found;
    ASSERT_TRUE(std::regex_search(said, found, minisign_id)) << said;
    // minisign 0.11 prints the id without leading zeros (as in its own key files): same number.
    EXPECT_EQ(std::stoull(found[1].str(), nullptr, 16), std::stoull(id, nullptr, 16))
        << found[1].str() << " " << id;
  }
}

TEST_F(ReleaseTool, KeygenKeepsExistingKeys) {
  // Both halves are saved as bytes, so a refusal that had already replaced one of them would be
  // noticed.
  const std::string public_before = read("ours.pub");
  const std::string secret_before = read("ours.key");
  const auto kept =
      release({"keygen", "--public-key", path("ours.pub"), "--secret-key", path("ours.key")});
  EXPECT_EQ(kept.status, 1);
  EXPECT_EQ(kept.err, path("ours.pub") + " already exists; pass --force to replace it\n");
  EXPECT_EQ(read("ours.pub"), public_before);
  EXPECT_EQ(read("ours.key"), secret_before);

  // These names are not in use yet, so the first run succeeds without --force. The second run then
  // has something to replace.
  const auto replaced =
      release({"keygen", "--public-key", path("new.pub"), "--secret-key", path("new.key")});
  ASSERT_EQ(replaced.status, 0) << replaced.err;
  const auto forced = release(
      {"keygen", "--force", "--public-key", path("new.pub"), "--secret-key", path("new.key")});
  ASSERT_EQ(forced.status, 0) << forced.err;
  struct stat st {};
  ASSERT_EQ(stat(path("new.key").c_str(), &st), 0);
  // The mask removes the file type bits and leaves the permissions: read and write for the owner,
  // nothing for others. The file examined is the one written over an existing key.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The printed build setting is the base64 of the public-key file.
  EXPECT_NE(forced.out.find("QUELLON_UPDATE_PUBKEY=" + encode_base64(read("new.pub")) + "\n"),
            std::string::npos)
      << forced.out;
}

TEST_F(ReleaseTool, ManifestReadsAsTheShellReadsIt) {
  ASSERT_EQ(release({"sign", "--secret-key", path("ours.key"), "--version", "0.1.6", "--output",
                     path("manifest.sig"), path(kArchiveName)})
                .status,
            0);
  // Text outside ASCII and a line break must both survive the trip through JSON.
  const std::string notes = "بهبودها\nFaster start";
  write("notes.txt", notes);
  const std::string url =
      "https://cdn.quellon.com/c763722/desktop/office/stable/" + std::string(kArchiveName);
  // No --kind is given, so the tool's default has to produce an entry that this build finds below.
  const auto written =
      release({"manifest", "--version", "v0.1.6", "--url", url, "--signature", path("manifest.sig"),
               "--notes-file", path("notes.txt"), "--pub-date", "2025-01-15T08:05:00+03:30",
               "--output", path("latest.json")});
  ASSERT_EQ(written.status, 0) << written.err;

  // Reads the file with the updater's own reader, so the writer and its consumer are tested
  // against each other and not against a copied JSON text.
  const auto manifest = update::read_update_manifest(read("latest.json"));
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  EXPECT_EQ(update::to_string(manifest->version), "0.1.6");
  EXPECT_EQ(manifest->notes, notes);
  ASSERT_TRUE(manifest->pub_date.has_value());
  // The publication date keeps its own offset of +03:30, which is 12600 seconds, and is not
  // converted to UTC.
  EXPECT_EQ(manifest->pub_date->offset_seconds, 3 * 3600 + 1800);
  const auto entry =
      update::choose_platform_entry(*manifest, update::this_machine(QUELLON_BUNDLE_TYPE));
  ASSERT_TRUE(entry.ok()) << entry.error();
  EXPECT_EQ(entry->url, url);
  // The manifest carries the whole signature file in base64, comments included, and not just the
  // signature line.
  EXPECT_EQ(entry->signature, encode_base64(read("manifest.sig")));

  // Neither --signature nor --version is passed, so both have to come from the manifest.
  const auto checked = release({"verify", "--public-key", path("ours.pub"), "--manifest",
                                path("latest.json"), path(kArchiveName)});
  EXPECT_EQ(checked.status, 0) << checked.err;
}

// One manifest for both installer kinds: the directory archive and the Debian package, each
// signed for the same version, found by the shell of each kind; another version is not merged.
TEST_F(ReleaseTool, ManifestCarriesOneEntryPerInstallerKind) {
  write("package.deb", "a package, not an archive");
  // The loop variable is a std::string, built from each literal, so that the suffix can be
  // appended with +.
  for (const std::string name : {kArchiveName, "package.deb"})
    ASSERT_EQ(release({"sign", "--secret-key", path("ours.key"), "--version", "0.1.6", "--output",
                       path(name + ".sig"), path(name)})
                  .status,
              0);
  const std::string base = "https://cdn.quellon.com/c763722/desktop/office/stable/";
  // The first run creates the file without --merge and supplies the notes and the date.
  const auto app =
      release({"manifest", "--kind", "app", "--version", "0.1.6", "--url", base + kArchiveName,
               "--signature", path(std::string(kArchiveName) + ".sig"), "--notes", "Faster start",
               "--pub-date", "2025-01-15T08:05:00Z", "--output", path("both.json")});
  ASSERT_EQ(app.status, 0) << app.err;
  // The second run passes no notes, and its v0.1.6 must count as the 0.1.6 already in the file.
  // The notes checked below can therefore only come from the first run.
  const auto deb = release({"manifest", "--kind", "deb", "--merge", "--version", "v0.1.6", "--url",
                            base + "package.deb", "--signature", path("package.deb.sig"),
                            "--output", path("both.json")});
  ASSERT_EQ(deb.status, 0) << deb.err;

  const auto manifest = update::read_update_manifest(read("both.json"));
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  EXPECT_EQ(manifest->notes, "Faster start");
  for (const auto& [kind, file] : {std::pair{"app", std::string(kArchiveName)},
                                   std::pair{"deb", std::string("package.deb")}}) {
    SCOPED_TRACE(kind);
    // Plays the shell of each kind in turn. If the merge had replaced the first entry, the app
    // lookup could not return the archive's URL.
    const auto entry = update::choose_platform_entry(*manifest, update::this_machine(kind));
    ASSERT_TRUE(entry.ok()) << entry.error();
    EXPECT_EQ(entry->url, base + file);
    EXPECT_EQ(entry->signature, encode_base64(read(file + ".sig")));
  }

  // The manifest and the package signature are both for 0.1.6, so 0.1.7 must be refused. The
  // comparison afterwards shows that the refusal left the existing file as it was.
  const std::string before = read("both.json");
  const auto other = release({"manifest", "--kind", "deb", "--merge", "--version", "0.1.7", "--url",
                              base + "package.deb", "--signature", path("package.deb.sig"),
                              "--output", path("both.json")});
  EXPECT_EQ(other.status, 1);
  EXPECT_FALSE(other.err.empty());
  EXPECT_EQ(read("both.json"), before);
  const auto unknown =
      release({"manifest", "--kind", "rpm", "--version", "0.1.6", "--url", base + "package.deb",
               "--signature", path("package.deb.sig"), "--output", path("rpm.json")});
  // An unknown kind is a usage error with status 2, while the refused merge above ends with status
  // 1.
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err, "--kind is app or deb, not rpm\n");
}

TEST_F(ReleaseTool, ManifestRefusesWhatCouldNotInstall) {
  ASSERT_EQ(release({"sign", "--secret-key", path("ours.key"), "--version", "0.1.6", "--output",
                     path("refusal.sig"), path(kArchiveName)})
                .status,
            0);
  const std::string https = "https://cdn.quellon.com/a.tar.gz";
  // err_start is only the beginning of the expected text, because some messages go on with details
  // that are not pinned here. Status 1 marks a refused value and status 2 a wrong combination of
  // options.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err_start;
  } cases[] = {
      {{"--version", "0.1.7", "--url", https}, 1, signed_for("0.1.6", "0.1.7")},
      {{"--version", "0.1.6", "--url", "http://cdn.quellon.com/a.tar.gz"},
       1,
       "the download URL must be an absolute https URL: http://cdn.quellon.com/a.tar.gz\n"},
      {{"--version", "0.1.6", "--url", "a.tar.gz"},
       1,
       "the download URL must be an absolute https URL: a.tar.gz\n"},
      {{"--version", "0.1.6", "--url", https, "--pub-date", "2025-13-01T00:00:00Z"},
       1,
       "invalid publication date: "},
      {{"--version", "0.1", "--url", https}, 1, "invalid version: "},
      {{"--version", "0.1.6", "--url", https, "--notes", "a", "--notes-file", path("notes.txt")},
       2,
       "give --notes or --notes-file, not both\n"},
  };
  for (const auto& c : cases) {
    // The options common to all rows come first and the row's own are appended. The rows can share
    // one output name because none of them may create it.
    std::vector<std::string> args = {"manifest", "--signature", path("refusal.sig"), "--output",
                                     path("refused.json")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto run = release(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_TRUE(run.err.starts_with(c.err_start)) << run.err;
    EXPECT_FALSE(fs::exists(path("refused.json"))) << run.err;
  }
  // A public-key file also has a comment line followed by base64 text, so it gets past a
  // superficial look and must fail when its content is decoded.
  const auto not_a_signature = release({"manifest", "--signature", path("ours.pub"), "--version",
                                        "0.1.6", "--url", https, "--output", path("refused.json")});
  EXPECT_EQ(not_a_signature.status, 1);
  EXPECT_EQ(not_a_signature.err,
            "the signature file does not read: Invalid encoding in minisign data\n");
}

TEST_F(ReleaseTool, UsageErrorsExitWithStatusTwo) {
  // Requested help is a success and goes to standard output, with one usage line expected per
  // subcommand.
  const auto help = release({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* command : {"keygen", "sign", "manifest", "verify"}) {
    EXPECT_NE(help.out.find(std::string("quellon-release ") + command), std::string::npos);
  }
  // The rows cover a missing command, an unknown command, a missing archive, an unknown option,
  // two options that exclude each other and a missing secret-key path. Neither m.json nor s.sig is
  // created here, so the arguments must be judged before those files are opened.
  const std::vector<std::vector<std::string>> wrong = {
      {},
      {"publish"},
      {"sign", "--secret-key", path("ours.key"), "--version", "0.1.6"},
      {"sign", "--key", path("ours.key"), "--version", "0.1.6", path(kArchiveName)},
      {"verify", "--manifest", "m.json", "--signature", "s.sig", path(kArchiveName)},
      {"keygen", "--public-key", path("x.pub")},
  };
  for (const auto& args : wrong) {
    const auto run = release(args);
    // The first row is empty, so args[0] may be read only after the check for emptiness.
    EXPECT_EQ(run.status, 2) << (args.empty() ? "" : args[0]);
    EXPECT_FALSE(run.err.empty());
  }
}

}  // namespace
}  // namespace quellon::release
