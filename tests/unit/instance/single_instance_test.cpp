#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "instance/client/instance_client.h"
#include "instance/client/instance_message.h"
#include "instance/client/later_launch.h"
#include "instance/client/socket_path.h"
#include "instance/running/instance_listener.h"

namespace quellon::instance {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 65534;

struct Delivery {
  std::vector<std::string> args;
  std::string cwd;
};

// Collects what the listener's handler receives, from the listener's thread.
class Recorder {
 public:
  SingleInstanceListener::Handler handler() {
    return [this](std::vector<std::string> args, std::string cwd) {
      std::lock_guard lock(mutex_);
      deliveries_.push_back({std::move(args), std::move(cwd)});
      changed_.notify_all();
    };
  }

  // The deliveries once there are `count` of them; fails the test if they never come.
  std::vector<Delivery> wait_for(size_t count) {
    std::unique_lock lock(mutex_);
    EXPECT_TRUE(changed_.wait_for(lock, std::chrono::seconds(20),
                                  [&] { return deliveries_.size() >= count; }))
        << "handler was called " << deliveries_.size() << " times";
    return deliveries_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Delivery> deliveries_;
};

// Connects like a foreign process would, without any of the client's checks.
int raw_connect(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A socket file with nobody listening, like one left by a crashed instance.
void leave_bound_socket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(fd);
}

// Runs `body` in a child process under another user id; returns the child's exit status.
template <class Body>
int run_as_other_user(Body body) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) ::_exit(90);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SingleInstance : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quellon-instance-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = socket_path("com.quellon.test-app", dir_.string());
  }
  void TearDown() override { fs::remove_all(dir_); }

  static void require_root() {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  }

  // Lets another user reach the directory and the socket, so only our own checks stop it.
  void open_to_everyone() {
    fs::permissions(dir_, fs::perms::all);
    if (fs::exists(fs::symlink_status(path_))) fs::permissions(path_, fs::perms::all);
  }

  fs::path dir_;
  std::string path_;
};

TEST_F(SingleInstance, FirstClaimsAndLaterLaunchDeliversArgumentsAndDirectory) {
  EXPECT_EQ(path_, (dir_ / "com_quellon_test_app_si.sock").string());
  ASSERT_EQ(forward_or_claim(path_, encode_message("/a", {"/bin/q"})), SetupOutcome::FirstInstance);

  Recorder recorder;
  SingleInstanceListener listener(path_, recorder.handler());
  ASSERT_TRUE(listener.listening());
  EXPECT_TRUE(fs::is_socket(path_));

  EXPECT_EQ(forward_or_claim(path_, encode_message("/home/u", {"/bin/q", "quellon://doc/7"})),
            SetupOutcome::SecondInstance);
  EXPECT_EQ(forward_or_claim(path_, "no pair"), SetupOutcome::SecondInstance);

  const auto deliveries = recorder.wait_for(2);
  ASSERT_EQ(deliveries.size(), 2u);
  EXPECT_EQ(deliveries[0].cwd, "/home/u");
  EXPECT_EQ(deliveries[0].args, (std::vector<std::string>{"/bin/q", "quellon://doc/7"}));
  EXPECT_EQ(deliveries[1].cwd, "");
  EXPECT_EQ(deliveries[1].args, (std::vector<std::string>{""}));
}

TEST_F(SingleInstance, ForwardingAloneReachesARunningInstanceAndOtherwiseLeavesThePathAlone) {
  EXPECT_EQ(send_to_running_instance(path_, encode_message("/", {"/bin/q"})), HandOver::NoInstance);
  EXPECT_FALSE(fs::exists(fs::symlink_status(path_)));

  // A leftover file is for the claim to remove, not for the forwarding.
  leave_bound_socket(path_);
  EXPECT_EQ(send_to_running_instance(path_, encode_message("/", {"/bin/q"})), HandOver::NoInstance);
  EXPECT_TRUE(fs::exists(path_));
  ASSERT_EQ(forward_or_claim(path_, encode_message("/", {"/bin/q"})), SetupOutcome::FirstInstance);

  Recorder recorder;
  SingleInstanceListener listener(path_, recorder.handler());
  ASSERT_TRUE(listener.listening());
  EXPECT_EQ(send_to_running_instance(path_, encode_message("/w", {"/bin/q", "quellon://d"})),
            HandOver::Accepted);
  const auto deliveries = recorder.wait_for(1);
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(deliveries[0].cwd, "/w");
  EXPECT_EQ(deliveries[0].args, (std::vector<std::string>{"/bin/q", "quellon://d"}));
}

// The launcher's decision: a plain launch goes to the running instance; one that asks the shell
// itself something (its own options, or an unknown one) does not, so the shell can answer it.
TEST_F(SingleInstance, LaunchesAreHandedOverUnlessTheyAskTheShellItself) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string previous = saved ? saved : "";
  ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  ASSERT_EQ(session_socket_path("com.quellon.test-app"), path_);

  // Nobody there: nothing is handed over and nothing is created.
  EXPECT_EQ(hand_over_launch("com.quellon.test-app", {"/bin/q", "quellon://doc/7"}),
            HandOver::NoInstance);
  EXPECT_FALSE(fs::exists(fs::symlink_status(path_)));

  Recorder recorder;
  SingleInstanceListener listener(path_, recorder.handler());
  ASSERT_TRUE(listener.listening());
  const struct {
    std::vector<std::string> args;
    bool handed_over;
  } cases[] = {
      {{"/bin/q"}, true},
      {{"/bin/q", "quellon://doc/7", "two words"}, true},
      {{"/bin/q", "-", "--", "--help"}, true},
      {{"/bin/q", "--help"}, false},
      {{"/bin/q", "quellon://doc/7", "--version"}, false},
      {{"/bin/q", "--bogus"}, false},
      {{}, false},
  };
  std::vector<std::vector<std::string>> expected;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(hand_over_launch("com.quellon.test-app", c.args),
              c.handed_over ? HandOver::Accepted : HandOver::NoInstance);
    if (c.handed_over) expected.push_back(c.args);
  }
  const auto deliveries = recorder.wait_for(expected.size());
  ASSERT_EQ(deliveries.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(deliveries[i].args, expected[i]);
    EXPECT_EQ(deliveries[i].cwd, fs::current_path().native());
  }

  if (saved)
    ::setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);
  else
    ::unsetenv("XDG_RUNTIME_DIR");
}

TEST_F(SingleInstance, LeftoverFileIsRemovedAndTheNewProcessBecomesFirst) {
  const std::function<void(const std::string&)> leftovers[] = {
      leave_bound_socket,
      [](const std::string& path) { std::ofstream(path) << "left by a crash"; },
  };
  for (const auto& leave : leftovers) {
    leave(path_);
    ASSERT_TRUE(fs::exists(path_));
    EXPECT_EQ(forward_or_claim(path_, encode_message("/", {"/bin/q"})),
              SetupOutcome::FirstInstance);
    EXPECT_FALSE(fs::exists(fs::symlink_status(path_)));

    SingleInstanceListener listener(path_, [](auto, auto) {});
    EXPECT_TRUE(listener.listening());
    listener.stop();
    listener.remove_socket_file();
  }
}

TEST_F(SingleInstance, InvalidUtf8IsDroppedAndTheNextMessageIsServed) {
  Recorder recorder;
  SingleInstanceListener listener(path_, recorder.handler());
  ASSERT_TRUE(listener.listening());

  // Not taken, and the sender hears so.
  ASSERT_EQ(send_to_running_instance(path_, "/d\0\0\xFF\xFE"s), HandOver::NotAccepted);
  ASSERT_EQ(forward_or_claim(path_, encode_message("/d", {"next"})), SetupOutcome::SecondInstance);

  const auto deliveries = recorder.wait_for(1);
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(deliveries[0].args, std::vector<std::string>{"next"});
}

// Peers that say nothing, or too much, hold up no later launch: each connection has its own
// deadline and size limit, and the listener keeps serving the others meanwhile.
TEST_F(SingleInstance, SilentAndOversizedPeersHoldUpNoLaterLaunch) {
  Recorder recorder;
  SingleInstanceListener listener(path_, recorder.handler());
  ASSERT_TRUE(listener.listening());
  std::vector<int> silent;
  for (int i = 0; i < 3; ++i) silent.push_back(raw_connect(path_));
  const std::string oversized = encode_message("/", {std::string(kMaxMessageBytes, 'x')});
  EXPECT_EQ(send_to_running_instance(path_, oversized), HandOver::NotAccepted);

  EXPECT_EQ(send_to_running_instance(path_, encode_message("/", {"next"})), HandOver::Accepted);
  const auto deliveries = recorder.wait_for(1);
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(deliveries[0].args, std::vector<std::string>{"next"});
  // Past their deadline the silent ones are hung up on, unanswered.
  for (const int fd : silent) {
    ASSERT_GE(fd, 0);
    char byte = 0;
    EXPECT_EQ(::read(fd, &byte, 1), 0);
    ::close(fd);
  }
}

// A listener that never answers (stuck, or not the shell's): the launch is not accepted, and the
// sender is told so rather than taking the launch for delivered.
TEST_F(SingleInstance, AListenerThatNeverAnswersDoesNotAcceptTheLaunch) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path_.c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(fd, 4), 0);
  EXPECT_EQ(send_to_running_instance(path_, encode_message("/", {"q"})), HandOver::NotAccepted);
  EXPECT_EQ(forward_or_claim(path_, encode_message("/", {"q"})), SetupOutcome::NormalInstance);
  ::close(fd);
}

TEST_F(SingleInstance, ConnectionFromAnotherUserIsDropped) {
  require_root();
  Recorder recorder;
  SingleInstanceListener listener(path_, recorder.handler());
  ASSERT_TRUE(listener.listening());
  open_to_everyone();

  const std::string foreign = encode_message("/", {"from another user"});
  const int status = run_as_other_user([&] {
    const int fd = raw_connect(path_);
    if (fd < 0) return 1;
    // The listener may already have hung up on us, so the send's result tells nothing.
    (void)::send(fd, foreign.data(), foreign.size(), MSG_NOSIGNAL);
    ::close(fd);
    return 0;
  });
  ASSERT_EQ(status, 0) << "the other user could not reach the socket";

  ASSERT_EQ(forward_or_claim(path_, encode_message("/", {"own"})), SetupOutcome::SecondInstance);
  const auto deliveries = recorder.wait_for(1);
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(deliveries[0].args, std::vector<std::string>{"own"});
}

TEST_F(SingleInstance, UnusableSocketMakesANormalInstance) {
  const std::string too_long = (dir_ / std::string(120, 'x')).string();
  EXPECT_EQ(forward_or_claim(too_long, encode_message("/", {"q"})), SetupOutcome::NormalInstance);

  require_root();
  // Another user's file stays where it is.
  leave_bound_socket(path_);
  ASSERT_EQ(::chown(path_.c_str(), kOtherUser, kOtherUser), 0);
  EXPECT_EQ(forward_or_claim(path_, encode_message("/", {"q"})), SetupOutcome::NormalInstance);
  EXPECT_TRUE(fs::exists(path_));
}

TEST_F(SingleInstance, ListenerOfAnotherUserBehindOurPathGetsNothing) {
  require_root();
  open_to_everyone();
  const std::string foreign_path = (dir_ / "foreign.sock").string();
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) ::_exit(90);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, foreign_path.c_str(), sizeof(address.sun_path) - 1);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) ::_exit(91);
    ::chmod(foreign_path.c_str(), 0777);
    if (::listen(fd, 4) != 0) ::_exit(92);
    ::close(ready[0]);
    (void)!::write(ready[1], "r", 1);
    // Accept the parent's connection and report whether anything arrived.
    const int connection = ::accept(fd, nullptr, nullptr);
    char byte;
    ::_exit(::read(connection, &byte, 1) == 0 ? 0 : 3);
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the other user's listener did not start";
  ::close(ready[0]);

  ASSERT_EQ(::symlink(foreign_path.c_str(), path_.c_str()), 0);
  EXPECT_EQ(forward_or_claim(path_, encode_message("/", {"secret"})), SetupOutcome::NormalInstance);

  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the foreign listener got data";
}

TEST_F(SingleInstance, StopEndsTheWorkerEvenWhileAClientHoldsAConnectionOpen) {
  Recorder recorder;
  SingleInstanceListener listener(path_, recorder.handler());
  ASSERT_TRUE(listener.listening());
  const int idle = raw_connect(path_);
  ASSERT_GE(idle, 0);
  ASSERT_EQ(::send(idle, "/d\0\0partial", 11, MSG_NOSIGNAL), 11);
  // Give the worker time to accept and block in its read; nothing is measured.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  listener.stop();  // would hang if the worker kept reading
  EXPECT_FALSE(listener.listening());
  ::close(idle);
  EXPECT_TRUE(recorder.wait_for(0).empty());
}

TEST_F(SingleInstance, RemoveSocketFileTakesOnlyTheListenersOwnFile) {
  auto first = std::make_unique<SingleInstanceListener>(path_, [](auto, auto) {});
  ASSERT_TRUE(first->listening());

  // A listener that lost the race for the path must not delete the winner's socket.
  SingleInstanceListener late(path_, [](auto, auto) {});
  EXPECT_FALSE(late.listening());
  late.remove_socket_file();
  EXPECT_TRUE(fs::is_socket(path_));

  first->remove_socket_file();
  EXPECT_FALSE(fs::exists(fs::symlink_status(path_)));
  first.reset();

  // Nor a file that replaced its own after it was deleted under it.
  SingleInstanceListener replaced(path_, [](auto, auto) {});
  ASSERT_TRUE(replaced.listening());
  fs::remove(path_);
  leave_bound_socket(path_);
  replaced.remove_socket_file();
  EXPECT_TRUE(fs::exists(path_));
}

}  // namespace
}  // namespace quellon::instance
