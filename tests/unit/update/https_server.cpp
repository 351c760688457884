#include "https_server.h"

#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace quellon::update::testing {
namespace {

// Runs the tool and waits for it, throwing unless it exits with 0. The tool's name is inserted
// before the pointers are collected, since inserting later could move the strings that argv points
// to. posix_spawn does not search PATH, so the name has to be a path.
void run_openssl(std::vector<std::string> args) {
  args.insert(args.begin(), QUELLON_OPENSSL_TOOL);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("openssl " + args.at(1) + " failed");
}

class OwnedPki {
 public:
  OwnedPki() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quellon-pki-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so dir_ is taken from pattern only afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    const auto at = [&](const char* name) { return (dir_ / name).string(); };
    pki_ = {dir_ / "ca.pem", dir_ / "server.pem", dir_ / "server.key"};
    const std::vector<std::string> ec_key = {"-newkey", "ec", "-pkeyopt",
                                             "ec_paramgen_curve:prime256v1", "-nodes"};
    std::vector<std::string> ca = {"req",     "-x509",
                                   "-days",   "2",
                                   "-subj",   "/CN=Quellon Test CA",
                                   "-addext", "basicConstraints=critical,CA:TRUE",
                                   "-addext", "keyUsage=critical,keyCertSign,cRLSign",
                                   "-keyout", at("ca.key"),
                                   "-out",    at("ca.pem")};
    // The key options go behind "req" and "-x509", hence 2; the request below has just "req" in
    // front, hence 1. With -nodes the keys are stored unencrypted and load without a passphrase.
    ca.insert(ca.begin() + 2, ec_key.begin(), ec_key.end());
    run_openssl(ca);
    std::vector<std::string> csr = {
        "req", "-subj", "/CN=127.0.0.1", "-keyout", at("server.key"), "-out", at("server.csr")};
    csr.insert(csr.begin() + 1, ec_key.begin(), ec_key.end());
    run_openssl(csr);
    // The temporary stream is closed at the end of this statement, so the file is complete when
    // openssl reads it. Clients connect by address, which has to match an IP entry, not a DNS one.
    std::ofstream(dir_ / "server.ext") << "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                                          "extendedKeyUsage=serverAuth\n"
                                          "basicConstraints=CA:FALSE\n";
    run_openssl({"x509", "-req", "-days", "2", "-in", at("server.csr"), "-CA", at("ca.pem"),
                 "-CAkey", at("ca.key"), "-CAcreateserial", "-extfile", at("server.ext"), "-out",
                 at("server.pem")});
  }
  ~OwnedPki() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  const TestPki& pki() const { return pki_; }

 private:
  std::filesystem::path dir_;
  TestPki pki_;
};

}  // namespace

const TestPki& test_pki() {
  static const OwnedPki owned;
  return owned.pki();
}

HttpsServer::HttpsServer()
    : server_(test_pki().server_cert.c_str(), test_pki().server_key.c_str()) {
  if (!server_.is_valid()) throw std::runtime_error("the test HTTPS server could not load its key");
}

HttpsServer::~HttpsServer() {
  server_.stop();
  // The thread is not joinable if start() was never called or failed to bind.
  if (thread_.joinable()) thread_.join();
}

void HttpsServer::start() {
  // Binding comes before the thread starts, so url() has the real port once start() returns.
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the test HTTPS server could not bind");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
}

std::string HttpsServer::url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

CannedServer::CannedServer(std::map<std::string, CannedResponse> answers)
    : answers_(std::move(answers)) {
  server_.routes().Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    {
      // The request is logged before the lookup, so hits() also counts paths answered with 404.
      // The lock ends with this block; answers_ is const and needs none.
      std::lock_guard lock(mutex_);
      requests_[request.path].push_back(request.headers);
    }
    const auto it = answers_.find(request.path);
    if (it == answers_.end()) {
      response.status = 404;
      return;
    }
    response.status = it->second.status;
    if (!it->second.body.empty()) response.set_content(it->second.body, it->second.content_type);
  });
  server_.start();
}

int CannedServer::hits(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto it = requests_.find(path);
  return it == requests_.end() ? 0 : static_cast<int>(it->second.size());
}

std::string CannedServer::last_header(const std::string& path, const std::string& name) const {
  std::lock_guard lock(mutex_);
  const auto it = requests_.find(path);
  if (it == requests_.end()) return {};
  // back() has an element here, because a path enters requests_ only together with its first
  // headers.
  const auto header = it->second.back().find(name);  // names compare without case
  return header == it->second.back().end() ? std::string() : header->second;
}

std::string unreachable_url() {
  // Port 0 in the zeroed address lets the kernel choose a free port, which getsockname then reads
  // back. listen() is never called.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
    throw std::runtime_error("could not reserve a port");
  close(fd);
  return "https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/latest.json";
}

}  // namespace quellon::update::testing
