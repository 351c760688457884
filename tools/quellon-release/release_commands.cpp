/*
 * Runs the subcommands that make a key pair, sign an archive, write the update manifest and verify
 * an archive. run_release_command looks the name up in the table from commands(), parses the words
 * against that entry's options, answers --help, checks the required options and the positional
 * count, and only then calls the handler. Handlers rely on those checks when they use required
 * values or positional[0] without testing them. They print results to out and errors to err, and
 * return the exit status.
 */
#include "release_commands.h"

#include <ctime>
#include <filesystem>
#include <functional>
#include <ostream>

#include "arguments.h"
#include "base64_encode.h"
#include "common/atomic_file.h"
#include "config/build_options.h"
#include "key_files.h"
#include "private_file.h"
#include "release_manifest.h"
#include "release_version.h"
#include "signing.h"
#include "update/client/manifest.h"
#include "update/install/verify.h"

namespace quellon::release {
namespace {

namespace fs = std::filesystem;

// One row of the command table. A name in required must also be in options.with_value, because the
// parser refuses names it does not know and the check for required options looks only at values.
struct Command {
  std::string name;
  std::string usage;
  OptionSpec options;
  std::vector<std::string> required;
  size_t positional;  // how many positional arguments it takes
  std::function<int(const Arguments&, std::ostream&, std::ostream&)> run;
};

// Puts the path in front of the error, so callers can print the message as it is.
Result<std::string> read_named_file(const std::string& path) {
  auto bytes = read_file(path);
  if (!bytes.ok()) return fail(path + ": " + bytes.error());
  return bytes;
}

// Describes the machine by the bundle type set at build time. The manifest command starts from it
// and verify picks its platform entry with it, so both mean the same platform unless --kind
// changes the former.
update::Machine build_machine() {
  return update::this_machine(QUELLON_BUNDLE_TYPE);
}

int keygen(const Arguments& args, std::ostream& out, std::ostream& err) {
  const std::string& public_path = *args.value("public-key");
  const std::string& secret_path = *args.value("secret-key");
  const bool replace = args.flag("force");
  // This check gives an early message that mentions --force, before a key is generated.
  // write_new_file enforces the same rule again when it renames, which covers a file that appears
  // in between.
  if (!replace) {
    for (const std::string& path : {public_path, secret_path}) {
      // symlink_status does not follow links, so a link whose target is gone still counts as an
      // existing file.
      if (fs::exists(fs::symlink_status(path))) {
        err << path << " already exists; pass --force to replace it\n";
        return kFailed;
      }
    }
  }
  const SigningKey key = generate_signing_key();
  const std::string public_text = public_key_file_text(key);
  // The secret key goes first: if it cannot be written, the command ends before publishing a
  // public key whose secret half was not saved.
  for (auto [path, text, mode] : {std::tuple{secret_path, secret_key_file_text(key), 0600},
                                  std::tuple{public_path, public_text, 0644}}) {
    if (auto written = write_new_file(path, text, mode, replace); !written.ok()) {
      err << written.error() << "\n";
      return kFailed;
    }
  }
  out << "Key id: " << key_id_text(key.key_id) << "\n"
      << "Public key: " << public_path << "\n"
      << "Secret key: " << secret_path << " (not encrypted: keep it off shared machines)\n"
      << "QUELLON_UPDATE_PUBKEY=" << encode_base64(public_text) << "\n";
  return kSucceeded;
}

// Reads and checks the key, version and archive before it signs, and writes the signature last, so
// an error in the inputs leaves no output behind.
int sign(const Arguments& args, std::ostream& out, std::ostream& err) {
  const std::string& archive_path = args.positional[0];
  const std::string output = args.value("output") ? *args.value("output") : archive_path + ".sig";
  const auto key_text = read_named_file(*args.value("secret-key"));
  // The comma operator prints the message and then yields the status as the return value; the
  // other handlers use the same form.
  if (!key_text.ok()) return err << key_text.error() << "\n", kFailed;
  const auto key = read_secret_key_file(*key_text);
  if (!key.ok()) return err << *args.value("secret-key") << ": " << key.error() << "\n", kFailed;
  const auto version = normalised_version(*args.value("version"));
  if (!version.ok()) return err << "invalid version: " << version.error() << "\n", kFailed;
  const auto archive = read_named_file(archive_path);
  if (!archive.ok()) return err << archive.error() << "\n", kFailed;
  // Only the file name goes into the comment, not the directory: build/app.tar.gz is recorded as
  // app.tar.gz. The version is the normalised one, which may differ from the text typed.
  const auto comment = release_trusted_comment(
      std::time(nullptr), fs::path(archive_path).filename().string(), *version);
  if (!comment.ok()) return err << comment.error() << "\n", kFailed;

  const std::string signature = signature_file_text(*key, *archive, *comment);
  if (auto written = write_file_atomically(output, signature); !written.ok()) {
    return err << output << ": " << written.error() << "\n", kFailed;
  }
  out << "Signature: " << output << "\nTrusted comment: " << *comment << "\n";
  return kSucceeded;
}

// Collects the release fields, builds a manifest with one platform entry and, with --merge, joins
// it to the one already in the output file. The output is written only after all of this has
// succeeded.
int manifest(const Arguments& args, std::ostream& out, std::ostream& err) {
  if (args.value("notes") && args.value("notes-file")) {
    return err << "give --notes or --notes-file, not both\n", kUsageError;
  }
  ReleaseFields fields;
  fields.version = *args.value("version");
  fields.url = *args.value("url");
  fields.pub_date =
      args.value("pub-date") ? *args.value("pub-date") : rfc3339_utc(std::time(nullptr));
  // notes stays without a value when neither option is given, whereas --notes= sets it to an empty
  // text. The merge below depends on that difference.
  if (args.value("notes")) fields.notes = *args.value("notes");
  if (args.value("notes-file")) {
    auto notes = read_named_file(*args.value("notes-file"));
    if (!notes.ok()) return err << notes.error() << "\n", kFailed;
    fields.notes = *notes;
  }
  auto signature = read_named_file(*args.value("signature"));
  if (!signature.ok()) return err << signature.error() << "\n", kFailed;
  fields.signature_file = *signature;

  update::Machine machine = build_machine();
  // --kind replaces only the installer kind; the rest of the machine description still comes from
  // this build.
  if (args.value("kind")) {
    machine.installer_kind = *args.value("kind");
    if (machine.installer_kind != "app" && machine.installer_kind != "deb")
      return err << "--kind is app or deb, not " << machine.installer_kind << "\n", kUsageError;
  }
  const std::string key = platform_key(machine);
  auto built = build_manifest(fields, key);
  if (!built.ok()) return err << built.error() << "\n", kFailed;
  const std::string output = args.value("output") ? *args.value("output") : "latest.json";
  // With --merge the output file is also an input, so it must be readable and hold valid JSON.
  // Without it, the old content is not looked at.
  if (args.flag("merge")) {
    auto existing = read_named_file(output);
    if (!existing.ok()) return err << existing.error() << "\n", kFailed;
    auto parsed = parse_json(*existing);
    if (!parsed.ok()) return err << output << ": " << parsed.error() << "\n", kFailed;
    // The two booleans say whether notes and date were given on the command line. pub_date is
    // filled in either way, so its value alone could not show whether it is a default.
    built = merge_manifest(std::move(*parsed), *built, fields.notes.has_value(),
                           args.value("pub-date") != nullptr);
    if (!built.ok()) return err << output << ": " << built.error() << "\n", kFailed;
  }
  if (auto written = write_file_atomically(output, built->dump(2) + "\n"); !written.ok()) {
    return err << output << ": " << written.error() << "\n", kFailed;
  }
  out << "Manifest: " << output << " (platform " << key << ", version "
      << (*built)["version"].get<std::string>() << ")\n";
  return kSucceeded;
}

// The signature and the offered version, as the shell would get them.
struct Offer {
  std::string signature_text;  // base64 of the signature file
  std::string version;
};

// Takes the entry for this build's platform and passes its signature on unchanged, since a
// manifest already carries it in the encoded form that Offer holds.
Result<Offer> offer_from_manifest(const std::string& path) {
  auto body = read_named_file(path);
  if (!body.ok()) return body.failure();
  auto manifest = update::read_update_manifest(*body);
  if (!manifest.ok()) return manifest.failure();
  auto entry = update::choose_platform_entry(*manifest, build_machine());
  if (!entry.ok()) return entry.failure();
  return Offer{entry->signature, update::to_string(manifest->version)};
}

// Encodes the signature file so that the offer has the same form as one from a manifest, and
// verify can treat both alike.
Result<Offer> offer_from_files(const std::string& signature_path, const std::string& version) {
  auto signature = read_named_file(signature_path);
  if (!signature.ok()) return signature.failure();
  auto offered = normalised_version(version);
  if (!offered.ok()) return fail("invalid version: " + offered.error());
  return Offer{encode_base64(*signature), *offered};
}

// Gets the offer from a manifest or from separate options, then gives archive, public key,
// signature and version to update::verify_release, which decides the result.
int verify(const Arguments& args, std::ostream& out, std::ostream& err) {
  const bool from_manifest = args.value("manifest") != nullptr;
  const bool any_file_option = args.value("signature") || args.value("version");
  const bool both_file_options = args.value("signature") && args.value("version");
  // With --manifest, either of the other two options is an error; without it, both are needed. So
  // --signature alone is refused, and so is --manifest with --version.
  if (from_manifest ? any_file_option : !both_file_options) {
    return err << "give --manifest, or --signature and --version\n", kUsageError;
  }
  std::string pubkey_setting = QUELLON_UPDATE_PUBKEY;
  if (args.value("public-key")) {
    auto key_file = read_named_file(*args.value("public-key"));
    if (!key_file.ok()) return err << key_file.error() << "\n", kFailed;
    pubkey_setting = encode_base64(*key_file);
  }
  // The option values can be dereferenced here because the check above has made sure that those of
  // the chosen branch are present.
  const auto offer = from_manifest
                         ? offer_from_manifest(*args.value("manifest"))
                         : offer_from_files(*args.value("signature"), *args.value("version"));
  if (!offer.ok()) return err << offer.error() << "\n", kFailed;
  const auto archive = read_named_file(args.positional[0]);
  if (!archive.ok()) return err << archive.error() << "\n", kFailed;

  if (auto verified =
          update::verify_release(*archive, pubkey_setting, offer->signature_text, offer->version);
      !verified.ok()) {
    return err << verified.error() << "\n", kFailed;
  }
  out << "Verified: " << args.positional[0] << " for version " << offer->version << "\n";
  return kSucceeded;
}

// The table is built on the first call and then shared. Its order is the order in which usage_text
// lists the commands, and the values in each row must follow the field order of Command.
const std::vector<Command>& commands() {
  static const std::vector<Command> table = {
      {"keygen",
       "quellon-release keygen --public-key FILE --secret-key FILE [--force]\n"
       "  Makes a new signing key pair in minisign's file formats. The secret key is NOT\n"
       "  encrypted (key-derivation bytes 0x00 0x00); it is written with mode 0600. Prints the\n"
       "  value of the QUELLON_UPDATE_PUBKEY build option for the public key. Existing files are\n"
       "  kept unless --force is given.\n",
       {{"public-key", "secret-key"}, {"force"}},
       {"public-key", "secret-key"},
       0,
       keygen},
      {"sign",
       "quellon-release sign --secret-key FILE --version VERSION [--output FILE] ARCHIVE\n"
       "  Signs the update archive (\"ED\": Ed25519 over its BLAKE2b-512 hash) with a trusted\n"
       "  comment \"timestamp:<seconds>\\tfile:<archive name>\\tversion:<VERSION>\". Writes\n"
       "  ARCHIVE.sig unless --output names another file.\n",
       {{"secret-key", "version", "output"}, {}},
       {"secret-key", "version"},
       1,
       sign},
      {"manifest",
       "quellon-release manifest --version VERSION --url URL --signature SIGFILE\n"
       "                         [--kind app|deb] [--notes TEXT | --notes-file FILE]\n"
       "                         [--pub-date RFC3339] [--output FILE] [--merge]\n"
       "  Writes the update manifest (default latest.json) with one entry for the platform key\n"
       "  of this build's processor and the installer kind (default this build's: " +
           platform_key(build_machine()) +
           "): URL is where the archive (kind app) or the package (kind deb) will be served,\n"
           "  SIGFILE its .sig file. The publication date defaults to now. With --merge the entry\n"
           "  joins the existing manifest of the same version in the output file.\n",
       {{"version", "url", "signature", "notes", "notes-file", "pub-date", "output", "kind"},
        {"merge"}},
       {"version", "url", "signature"},
       0,
       manifest},
      {"verify",
       "quellon-release verify [--public-key FILE] (--manifest FILE | --signature SIGFILE\n"
       "                       --version VERSION) ARCHIVE\n"
       "  Checks ARCHIVE exactly as the shell does before installing it: the signature against\n"
       "  the public key (default: the key built into this build) and the signed version against\n"
       "  the offered one (from the manifest's entry for this platform, or --version). Prints the\n"
       "  shell's message and exits with status 1 when the check fails.\n",
       {{"public-key", "manifest", "signature", "version"}, {}},
       {},
       1,
       verify},
  };
  return table;
}

}  // namespace

std::string usage_text() {
  std::string text =
      "quellon-release: signing keys, signatures and update manifests for Quellon Office "
      "updates.\n\nUsage:\n";
  for (const Command& command : commands()) text += "\n" + command.usage;
  text += "\nEach command takes --help. Exit status: 0 done, 1 failed, 2 wrong usage.\n";
  return text;
}

// Finds the command by exact name and returns its handler's status. Mistakes in the arguments give
// kUsageError with that command's usage text, while an unknown name gives the usage of all
// commands.
int run_release_command(const std::string& name, const std::vector<std::string>& args,
                        std::ostream& out, std::ostream& err) {
  for (const Command& command : commands()) {
    if (command.name != name) continue;
    // Works on a copy because the table is shared and constant; adding help here saves listing it
    // in every row.
    OptionSpec accepted = command.options;
    accepted.flags.insert("help");
    const auto parsed = parse_arguments(args, accepted);
    if (!parsed.ok()) return err << parsed.error() << "\n\n" << command.usage, kUsageError;
    // Comes before the checks for required options and positional arguments, so sign --help works
    // by itself. Parsing errors still come first: sign --help --other reports the unknown option.
    if (parsed->flag("help")) return out << command.usage, kSucceeded;
    for (const std::string& option : command.required) {
      if (!parsed->value(option)) {
        return err << "option --" << option << " is required\n\n" << command.usage, kUsageError;
      }
    }
    if (parsed->positional.size() != command.positional) {
      // The wording fits counts of 0 and 1, the two that the table uses; a command taking more
      // would need another message.
      return err << (command.positional ? "expected one archive file" : "unexpected argument")
                 << "\n\n"
                 << command.usage,
             kUsageError;
    }
    return command.run(*parsed, out, err);
  }
  err << "unknown command " << name << "\n\n" << usage_text();
  return kUsageError;
}

}  // namespace quellon::release
