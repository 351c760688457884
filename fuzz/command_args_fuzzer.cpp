// Requests from the page through the command router. The input is the command name, a line feed,
// then the request body: JSON read by the reader of outside JSON, or raw bytes when the name line
// ends in " octets" (a byte body). The handlers behind the router are the real commands with
// recording far ends (system URL opener, notification service).
//
// Properties: every request the router takes is answered exactly once, with a body the bridge
// can serialise; decoded values reach the commands unchanged; what reaches the URL opener is a
// re-parsable serialisation outside the product's domain; what reaches the notification service
// is cleaned text and an in-app link that the link rule keeps as it is.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "background/settings_store.h"
#include "commands/open_external_url.h"
#include "commands/router.h"
#include "common/utf8.h"
#include "config/build_config.h"
#include "fuzz_support.h"
#include "notifications/link_rule.h"
#include "notifications/notification_request.h"
#include "notifications/prepare_notification.h"
#include "notifications/show_notification.h"
#include "notifications/text.h"
#include "url/url.h"

namespace {

namespace fs = std::filesystem;
using namespace quellon;

// The application as the router sees it: no window, and events go nowhere. exit_now and restart
// trap, so a request that ends or restarts the process stops the run. post_to_main runs its task
// at once, leaving nothing queued.
class QuietApp final : public platform::App {
 public:
  class NoEvents final : public platform::EventEmitter {
   public:
    Status<> emit(std::string_view, const Json&) override { return Ok{}; }
  };

  std::shared_ptr<platform::Window> window(std::string_view) override { return nullptr; }
  platform::EventEmitter& events() override { return events_; }
  Status<> request_exit(int) override { return Ok{}; }
  void exit_now(int) override { __builtin_trap(); }
  void restart(std::vector<std::string>) override { __builtin_trap(); }
  void post_to_main(std::function<void()> task) override { task(); }

 private:
  NoEvents events_;
};

class RecordingLauncher final : public platform::UrlLauncher {
 public:
  void open(const std::string& url, Done done) override {
    opened.push_back(url);
    done(Ok{});
  }
  std::vector<std::string> opened;
};

class RecordingCenter final : public platform::NotificationCenter {
 public:
  void post(const platform::Notification& notification, Posted done) override {
    posted.push_back(notification);
    done(static_cast<uint32_t>(posted.size()));
  }
  void set_activation_listener(ActivationListener) override {}
  std::vector<platform::Notification> posted;
};

// The state of one run: a settings directory of its own and the recording far ends.
struct Shell {
  // The handlers capture this, so a Shell must stay where it was built. Member order matters too:
  // scratch precedes settings, whose callback asks it for the directory, and router comes last so
  // that it is destroyed before the far ends its handlers use.
  explicit Shell(const config::BuildConfig& config)
      : config(config),
        scratch("quellon-fuzz-commands"),
        settings([this]() -> Result<fs::path> { return scratch.path(); }) {
    commands::Router::Handlers handlers;
    handlers.open_external_url = [this](const std::string& url, commands::Router::Reply reply) {
      commands::open_external_url(url, this->config.product_domain, launcher, std::move(reply));
    };
    handlers.show_native_notification = [this](const Json& request, commands::Router::Reply reply) {
      return notifications::show_native_notification(request, this->config.office_host, center,
                                                     std::move(reply));
    };
    handlers.check_for_update = [](std::stop_token) {
      return commands::Router::CommandResult(Json(nullptr));
    };
    // Records the version asked for, then always fails, so nothing is installed and the command
    // takes its error path.
    handlers.install_update = [this](const std::string& expected, std::stop_token) {
      install_requests.push_back(expected);
      return std::optional(contract::CommandError::update_failed("not installed while fuzzing"));
    };
    router.emplace(config, settings, app, std::move(handlers),
                   [](const std::function<void(std::stop_token)>& task) -> Status<> {
                     // Runs the task on the calling thread, so its work is done before the runner
                     // returns. A default stop_token has no stop state, so the task never sees a
                     // stop request.
                     task(std::stop_token());
                     return Ok{};
                   });
  }

  const config::BuildConfig& config;
  fuzz::ScratchDir scratch;
  background::SettingsStore settings;
  QuietApp app;
  RecordingLauncher launcher;
  RecordingCenter center;
  std::vector<std::string> install_requests;
  std::optional<commands::Router> router;
};

const config::BuildConfig& build_config() {
  static const config::BuildConfig config = [] {
    auto built = config::make_build_config();
    FUZZ_CHECK(built.ok());
    return *built;
  }();
  return config;
}

// dump throws on a string that is not valid UTF-8; turning that into false lets the caller's check
// report it.
bool serialisable(const Json& body) {
  try {
    (void)body.dump();
    return true;
  } catch (const Json::exception&) {
    return false;
  }
}

// Gives null for arguments that are not an object, such as a byte body, and for an absent key. The
// pointer leads into args and lasts only as long as they do.
const Json* member(const Json& args, const char* key) {
  if (!args.is_object()) return nullptr;
  const auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

bool on_domain(std::string host, std::string_view domain) {
  while (!host.empty() && host.back() == '.') host.pop_back();
  std::transform(host.begin(), host.end(), host.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  return host == domain || host.ends_with("." + std::string(domain));
}

// Parses the page's own url argument again and expects its serialisation to be exactly what was
// opened. The domain rule applies to http and https alone, where a missing host fails as well.
void check_launched(const std::string& url, const Json& args, std::string_view domain) {
  const Json* given = member(args, "url");
  FUZZ_CHECK(given && given->is_string());
  const auto parsed = url::parse(given->get<std::string>());
  FUZZ_CHECK(parsed && parsed->href() == url);
  const auto again = url::parse(url);
  FUZZ_CHECK(again && again->href() == url);
  if (again->scheme() == "http" || again->scheme() == "https") {
    FUZZ_CHECK(again->host_text() && !on_domain(*again->host_text(), domain));
  }
}

// Cleaned text: well-formed, not empty, at most `limit` scalar values, no white space but single
// spaces between words.
void check_clean_text(const std::string& text, size_t limit) {
  // Must come first: the loop takes the length from the lead byte and reads the bytes after it
  // without a bounds check, which holds only for well-formed text.
  FUZZ_CHECK(is_valid_utf8(text) && !text.empty());
  size_t scalars = 0;
  bool after_space = true;  // a leading space counts as a doubled one
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The mask keeps the payload bits of the lead byte. For E2 82 AC the length is 3, the mask 0F
    // and cp starts at 2; the next bytes make it 82 and then 20AC, one scalar value.
    char32_t cp = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (size_t k = 1; k < length; ++k) cp = (cp << 6) | (text[i + k] & 0x3F);
    FUZZ_CHECK(cp == U' ' || !notifications::is_white_space(cp));
    FUZZ_CHECK(!(cp == U' ' && after_space));
    after_space = cp == U' ';
    ++scalars;
    i += length;
  }
  FUZZ_CHECK(scalars <= limit);
}

// The decoder reads the object form and the array form of a request alike.
void check_decoder_round_trip(const Json& value) {
  const auto decoded = notifications::decode_notification_request(value);
  if (!decoded.ok()) return;
  // A missing link is written as null, so the array form keeps its four places.
  const Json link = decoded->link ? Json(*decoded->link) : Json(nullptr);
  const Json object = {{"notificationId", decoded->notification_id},
                       {"title", decoded->title},
                       {"body", decoded->body},
                       {"link", link}};
  const Json array = {decoded->notification_id, decoded->title, decoded->body, link};
  for (const Json& form : {object, array}) {
    const auto again = notifications::decode_notification_request(form);
    FUZZ_CHECK(again.ok() && *again == *decoded);
  }
}

// Decodes the request again to learn what the page sent: title and body must come out cleaned,
// whereas the id must equal the decoded one.
void check_posted(const platform::Notification& posted, const Json& args,
                  std::string_view office_host) {
  const Json* request = member(args, "request");
  FUZZ_CHECK(request);
  const auto decoded = notifications::decode_notification_request(*request);
  FUZZ_CHECK(decoded.ok());
  check_clean_text(posted.title, notifications::kTitleMaxScalars);
  check_clean_text(posted.body, notifications::kBodyMaxScalars);

  const auto link = posted.extra.find("quellon_link");
  FUZZ_CHECK(link != posted.extra.end() && link->second.is_string());
  const auto text = link->second.get<std::string>();
  // The rule applied to the posted link must give the same text, so a link that it would still
  // alter or refuse fails here.
  FUZZ_CHECK(notifications::in_app_link(text, office_host) == text);
  const auto id = posted.extra.find("quellon_notification_id");
  FUZZ_CHECK(id != posted.extra.end() && id->second == decoded->notification_id);
}

// For example, "x octets", a line feed and "ab" give command x with the bytes 61 62. Without a
// line feed the whole input is the name and the body is empty; args then keep their default,
// unless the name ends in " octets", which makes an empty byte body.
std::optional<bridge::InvokeRequest> read_request(std::string_view input) {
  const size_t newline = input.find('\n');
  std::string_view name = input.substr(0, newline);
  const std::string_view body =
      newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
  bridge::InvokeRequest request;
  constexpr std::string_view kOctets = " octets";
  if (name.ends_with(kOctets)) {
    name.remove_suffix(kOctets.size());
    request.args = Json::binary(std::vector<uint8_t>(body.begin(), body.end()));
  } else if (!body.empty()) {
    auto parsed = parse_json(body);
    if (!parsed.ok()) return std::nullopt;  // refused before it reaches the router
    request.args = std::move(*parsed);
  }
  request.command = std::string(name);
  return request;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto request = read_request(fuzz::as_text(data, size));
  if (!request) return 0;
  const Json& args = request->args;
  // Tried on the whole arguments as well, so that an input reaches the decoder without a request
  // member around it.
  check_decoder_round_trip(args);
  if (const Json* value = member(args, "request")) check_decoder_round_trip(*value);

  // New for each input, so no stored setting or recorded call carries over from an earlier one.
  Shell shell(build_config());
  int answers = 0;
  std::optional<bridge::Answer> answer;
  bridge::Responder respond = [&](bridge::Answer a) {
    ++answers;
    answer = std::move(a);
  };
  const bool handled = shell.router->route(*request, respond);

  const auto names = commands::Router::command_names();
  // Being taken must mean exactly being listed. An unlisted name must get no answer, so the run
  // ends below before the empty answer is read.
  FUZZ_CHECK(handled == (std::find(names.begin(), names.end(), request->command) != names.end()));
  FUZZ_CHECK(answers == (handled ? 1 : 0));
  if (!handled) return 0;
  FUZZ_CHECK(serialisable(answer->body));

  const std::string& name = request->command;
  if (!answer->ok && answer->body.is_string() &&
      answer->body.get<std::string>().starts_with("invalid args `")) {
    FUZZ_CHECK(answer->body.get<std::string>().find("` for command `\"" + name + "\"`: ") !=
               std::string::npos);
  }
  // A success must show in three places: the page sent a boolean, the answer repeats it, and the
  // store reads it back.
  if (name == "set-background-enabled" && answer->ok) {
    const Json* enabled = member(args, "enabled");
    FUZZ_CHECK(enabled && enabled->is_boolean());
    FUZZ_CHECK(answer->body == Json({{"enabled", *enabled}}));
    FUZZ_CHECK(shell.settings.read_background_enabled() == enabled->get<bool>());
  }
  for (const auto& url : shell.launcher.opened)
    check_launched(url, args, shell.config.product_domain);
  for (const auto& posted : shell.center.posted)
    check_posted(posted, args, shell.config.office_host);
  for (const auto& expected : shell.install_requests) {
    const Json* given = member(args, "expectedVersion");
    FUZZ_CHECK(given && given->is_string() && given->get<std::string>() == expected);
  }
  return 0;
}
