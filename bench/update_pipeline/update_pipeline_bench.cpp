// The update pipeline (check, download with progress, signature check, unpack and swap) for a
// large archive from a loopback HTTPS server, side by side with the command-line chain that does
// the same work: curl -o for the manifest and the archive, minisign -V, tar xzf and a rename.
// Each side runs in child processes under /usr/bin/time; wall time and peak resident memory are
// compared round by round.
//
//   update_pipeline_bench [--size-mb N] [--rounds N] [--dir PATH]
#include <fcntl.h>
#include <httplib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/json.h"
#include "config/build_config.h"
#include "update/client/install.h"
#include "update/client/machine.h"
#include "update/client/update_commands.h"
#include "update/install/verify.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace quellon;

struct Usage {
  double seconds = 0;
  long max_rss_kib = 0;
  int status = -1;
};

// Runs `argv` under /usr/bin/time with output on /dev/null and waits: wall time, peak resident
// memory, exit status. A child of this process would start its peak from this process's own size
// (the archive the server holds); time's child starts small.
Usage run(const std::vector<std::string>& argv) {
  static const std::string report =
      (fs::temp_directory_path() / ("quellon-bench-time-" + std::to_string(getpid()))).native();
  std::vector<std::string> timed = {"/usr/bin/time", "-f", "%M", "-o", report};
  timed.insert(timed.end(), argv.begin(), argv.end());
  std::vector<char*> args;
  for (const auto& arg : timed) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const auto started = std::chrono::steady_clock::now();
  pid_t pid = 0;
  Usage usage;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return usage;
  int status = 0;
  waitpid(pid, &status, 0);
  usage.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  usage.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream(report) >> usage.max_rss_kib;
  std::remove(report.c_str());
  return usage;
}

void must(const std::vector<std::string>& argv) {
  if (run(argv).status != 0) {
    std::fprintf(stderr, "%s failed\n", argv.front().c_str());
    std::exit(1);
  }
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The measured side: the install-update command with this build's modules, talking to the
// server over HTTPS. Progress payloads are serialised as the shell does before it emits them.
int run_pipeline(const std::string& manifest_url, const std::string& ca_file,
                 const std::string& pubkey, const fs::path& installed, const fs::path& temp) {
  config::BuildConfig config;
  config.version = "0.1.5";
  config.updater.endpoints = {manifest_url};
  config.updater.pubkey = pubkey;
  config.updater.extra_ca_file = ca_file;
  config.updater.bundle_type = "app";
  const update::InstallOptions options{installed, temp, temp, "false"};
  std::size_t emitted = 0;
  auto error = update::install_update_command(
      "0.1.6", config,
      {.verify = update::verify_update,
       .install = [&](std::string_view archive, std::string_view signature,
                      std::string_view version) -> Result<fs::path> {
         auto installed = update::install_update({archive, signature, version}, options);
         // What the restarted shell does first: remove the previous version.
         if (installed.ok()) fs::remove_all(*installed);
         return installed;
       }},
      [](std::vector<std::string>) {},
      [&](const Json& progress) { emitted += progress.dump().size(); });
  if (error) {
    std::fprintf(stderr, "pipeline: %s\n", error->message().c_str());
    return 1;
  }
  return emitted > 0 ? 0 : 1;
}

// A tree of incompressible files (like stripped binaries and packed assets) totalling `bytes`.
void make_application(const fs::path& top, std::size_t bytes) {
  std::mt19937_64 random(42);
  constexpr std::size_t kFile = 4 << 20;
  for (std::size_t index = 0; bytes > 0; ++index) {
    const std::size_t size = std::min(kFile, bytes);
    std::string data(size, '\0');
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
      const std::uint64_t word = random();
      std::memcpy(&data[i], &word, 8);
    }
    write_file(top / "lib" / ("part-" + std::to_string(index) + ".bin"), data);
    bytes -= size;
  }
  // Both programs answer the installer's start check.
  for (const char* program : {"quellon-office-desktop", "quellon-office-desktop-shell"}) {
    write_file(top / program, "#!/bin/sh\necho 'Quellon Office 0.1.6'\n");
    fs::permissions(top / program, fs::perms(0755));
  }
}

void make_old_application(const fs::path& app) {
  fs::remove_all(app);
  write_file(app / "quellon-office-desktop", "old\n");
  write_file(app / "lib" / "old.bin", std::string(1 << 20, 'o'));
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 7 && std::string(argv[1]) == "--pipeline")
    return run_pipeline(argv[2], argv[3], argv[4], argv[5], argv[6]);

  std::size_t size_mb = 100;
  int rounds = 3;
  fs::path dir;
  bool own_dir = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--size-mb") size_mb = std::stoul(argv[i + 1]);
    if (flag == "--rounds") rounds = std::stoi(argv[i + 1]);
    if (flag == "--dir") dir = argv[i + 1];
  }
  if (dir.empty()) {
    std::string pattern = (fs::temp_directory_path() / "quellon-update-bench-XXXXXX").native();
    dir = mkdtemp(pattern.data());
    own_dir = true;
  }
  const fs::path self = fs::read_symlink("/proc/self/exe");
  std::printf("work directory %s\n", dir.c_str());

  // Certificates and a signing key of this run.
  const fs::path pki = dir / "pki";
  fs::create_directories(pki);
  const std::vector<std::string> ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                       "-nodes"};
  std::vector<std::string> ca = {"openssl",
                                 "req",
                                 "-x509",
                                 "-days",
                                 "1",
                                 "-subj",
                                 "/CN=bench CA",
                                 "-addext",
                                 "basicConstraints=critical,CA:TRUE",
                                 "-keyout",
                                 pki / "ca.key",
                                 "-out",
                                 pki / "ca.pem"};
  ca.insert(ca.begin() + 3, ec.begin(), ec.end());
  must(ca);
  std::vector<std::string> csr = {
      "openssl",          "req",  "-subj",           "/CN=127.0.0.1", "-keyout",
      pki / "server.key", "-out", pki / "server.csr"};
  csr.insert(csr.begin() + 2, ec.begin(), ec.end());
  must(csr);
  write_file(pki / "server.ext", "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
  must({"openssl", "x509", "-req", "-days", "1", "-in", pki / "server.csr", "-CA", pki / "ca.pem",
        "-CAkey", pki / "ca.key", "-CAcreateserial", "-extfile", pki / "server.ext", "-out",
        pki / "server.pem"});
  must({"minisign", "-G", "-W", "-f", "-p", pki / "update.pub", "-s", pki / "update.key"});
  const std::string pubkey_file = read_file(pki / "update.pub");

  // The published archive and its signature.
  const fs::path release = dir / "release";
  make_application(release / "quellon-office-0.1.6", size_mb << 20);
  const fs::path archive = dir / "update.tar.gz";
  must({"tar", "-czf", archive, "-C", release, "quellon-office-0.1.6"});
  fs::remove_all(release);
  must({"minisign", "-S", "-s", pki / "update.key", "-m", archive, "-x", archive.native() + ".sig",
        "-t", "timestamp:1736928300\tversion:0.1.6"});
  const std::string archive_bytes = read_file(archive);
  std::string pubkey_b64, signature_b64;
  {
    FILE* pipe = popen(("base64 -w0 '" + pki.native() + "/update.pub'").c_str(), "r");
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) pubkey_b64 += buffer;
    pclose(pipe);
    pipe = popen(("base64 -w0 '" + archive.native() + ".sig'").c_str(), "r");
    while (std::fgets(buffer, sizeof buffer, pipe)) signature_b64 += buffer;
    pclose(pipe);
  }

  httplib::SSLServer server((pki / "server.pem").c_str(), (pki / "server.key").c_str());
  const int port = server.bind_to_any_port("127.0.0.1");
  const std::string origin = "https://127.0.0.1:" + std::to_string(port);
  const update::Machine machine = update::this_machine("app");
  Json platforms = Json::object();
  platforms[machine.target + "-" + machine.arch + "-" + machine.installer_kind] = {
      {"url", origin + "/update.tar.gz"}, {"signature", signature_b64}};
  const std::string manifest = Json{{"version", "0.1.6"}, {"platforms", platforms}}.dump();
  server.Get("/latest.json", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(manifest, "application/json");
  });
  server.Get("/update.tar.gz", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(archive_bytes.size(), "application/octet-stream",
                             [&](size_t offset, size_t length, httplib::DataSink& sink) {
                               sink.write(archive_bytes.data() + offset,
                                          std::min<size_t>(length, 1 << 16));
                               return true;
                             });
  });
  // Stopped and joined on every way out of main, a failed round's included.
  struct Serving {
    httplib::SSLServer& server;
    std::thread thread;
    ~Serving() {
      server.stop();
      thread.join();
    }
  } serving{server, std::thread([&] { server.listen_after_bind(); })};
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(10));

  const double archive_mib = archive_bytes.size() / 1048576.0;
  std::printf("archive %.1f MiB, %d rounds\n\n", archive_mib, rounds);
  std::printf("%-6s %12s %12s %8s %14s %14s %10s\n", "round", "pipeline s", "chain s", "ratio",
              "pipeline MiB", "chain MiB", "mem/size");

  const fs::path installed = dir / "app" / "Quellon Office";
  const fs::path temp = dir / "tmp";
  fs::create_directories(temp);
  std::vector<double> ratios, memory_ratios, chain_memory;
  for (int round = 1; round <= rounds; ++round) {
    make_old_application(installed);
    const Usage pipeline = run(
        {self, "--pipeline", origin + "/latest.json", pki / "ca.pem", pubkey_b64, installed, temp});
    if (pipeline.status != 0 || !fs::exists(installed / "lib" / "part-0.bin")) {
      std::fprintf(stderr, "the pipeline failed\n");
      return 1;
    }

    make_old_application(installed);
    const fs::path download = temp / "update.tar.gz";
    const fs::path unpacked = temp / "unpacked";
    fs::create_directories(unpacked);
    const auto chain_started = std::chrono::steady_clock::now();
    const Usage steps[] = {
        run({"curl", "-sS", "--cacert", pki / "ca.pem", "-o", temp / "latest.json",
             origin + "/latest.json"}),
        run({"curl", "-sS", "--cacert", pki / "ca.pem", "-o", download, origin + "/update.tar.gz"}),
        run({"minisign", "-Vq", "-p", pki / "update.pub", "-m", download, "-x",
             archive.native() + ".sig"}),
        run({"tar", "-xzf", download, "-C", unpacked}),
    };
    fs::rename(installed, temp / "old");
    fs::rename(unpacked / "quellon-office-0.1.6", installed);
    const double chain_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - chain_started).count();
    long chain_rss = 0;
    for (const Usage& step : steps) {
      if (step.status != 0) {
        std::fprintf(stderr, "a step of the chain failed\n");
        return 1;
      }
      chain_rss = std::max(chain_rss, step.max_rss_kib);
    }
    fs::remove_all(temp / "old");
    fs::remove_all(unpacked);
    fs::remove(download);

    const double ratio = pipeline.seconds / chain_seconds;
    const double memory_ratio = pipeline.max_rss_kib / 1024.0 / archive_mib;
    ratios.push_back(ratio);
    memory_ratios.push_back(memory_ratio);
    chain_memory.push_back(chain_rss / 1024.0);
    std::printf("%-6d %12.3f %12.3f %8.2f %14.1f %14.1f %10.2f\n", round, pipeline.seconds,
                chain_seconds, ratio, pipeline.max_rss_kib / 1024.0, chain_rss / 1024.0,
                memory_ratio);
  }
  std::printf("\nmedian time ratio (pipeline / chain): %.2f\n", median(ratios));
  std::printf("median peak memory / archive size: %.2f\n", median(memory_ratios));

  if (own_dir) fs::remove_all(dir);
  return 0;
}
