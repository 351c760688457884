// The basic URL parser's state machine. Every syntax character is ASCII and the input is made
// well-formed UTF-8 first, so the machine walks bytes: a multi-byte code point never matches a
// syntax character, and percent-encoding its bytes one by one encodes the code point.
#include <cstdint>

#include "common/ascii.h"
#include "common/utf8.h"
#include "url/percent_encode.h"
#include "url/url.h"

namespace quellon::url {
namespace {

// Lies outside 0 to 255, so no input byte can equal it. This is why the states take the character
// as an int.
constexpr int kEof = -1;

// After the scheme, the route depends on the slashes that follow and on the base URL. URLs with an
// authority pass through Authority, Host and possibly Port to PathStart; "file" URLs have their
// own three states because of drive letters. Fragment is final: no state follows it.
enum class State {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

bool is_alpha(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_c0_control_or_space(unsigned char c) {
  return c <= 0x20;
}

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(static_cast<unsigned char>(s[0])) &&
         (s[1] == ':' || s[1] == '|');
}

// The "|" form is accepted in input, but Path rewrites it to ":" for the first segment of a "file"
// URL, so checks on stored paths use this stricter test.
bool is_normalized_windows_drive_letter(std::string_view s) {
  return is_windows_drive_letter(s) && s[1] == ':';
}

// The pair must be a whole segment: "C:/x" and "C|" match, "C:x" does not.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

bool is_single_dot_segment(std::string_view s) {
  return s == "." || ascii_equals_ignoring_case(s, "%2e");
}

// The encoded spellings reach this test intact because "%" is not in the Path encode set, so a
// typed "%2E" is still "%2E" in the buffer.
bool is_double_dot_segment(std::string_view s) {
  return s == ".." || ascii_equals_ignoring_case(s, ".%2e") ||
         ascii_equals_ignoring_case(s, "%2e.") || ascii_equals_ignoring_case(s, "%2e%2e");
}

// Strips leading and trailing C0 controls and spaces and removes every tab and newline.
std::string clean_input(std::string_view input) {
  while (!input.empty() && is_c0_control_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_control_or_space(input.back())) input.remove_suffix(1);
  std::string out;
  out.reserve(input.size());
  for (;;) {
    const size_t stop = input.find_first_of("\t\n\r");
    out.append(input.substr(0, stop));
    if (stop == std::string_view::npos) return out;
    input.remove_prefix(stop + 1);
  }
}

}  // namespace

// Holds the state of a single parse. run feeds characters to step, which fills url_ and moves
// pointer_ when a character must be read again or skipped. The flags, buffer and url_ are never
// reset, so an instance serves one run; base_ is borrowed and has to outlive it.
class Parser {
 public:
  Parser(std::string input, const Url* base) : input_(std::move(input)), base_(base) {}

  std::optional<Url> run() {
    const auto size = static_cast<std::ptrdiff_t>(input_.size());
    // The end of input is delivered as kEof, and a state may step back from it to let the next
    // state see it as well. The loop therefore stops only when pointer_ is still at the end after
    // a step. With empty input, SchemeStart sets pointer_ to -1, the increment restores 0, and
    // NoScheme receives kEof; a signed type is needed for this.
    for (pointer_ = 0;; ++pointer_) {
      const int c = pointer_ < size ? static_cast<unsigned char>(input_[pointer_]) : kEof;
      if (!step(c)) return std::nullopt;
      if (pointer_ >= size) break;
    }
    return std::move(url_);
  }

 private:
  // The input from the current position on.
  std::string_view remaining_from_pointer() const {
    if (pointer_ < 0 || static_cast<size_t>(pointer_) >= input_.size()) return {};
    return std::string_view(input_).substr(static_cast<size_t>(pointer_));
  }

  // The input after the current code point.
  bool remaining_starts_with(char c) const {
    const std::ptrdiff_t next = pointer_ + 1;
    return next >= 0 && static_cast<size_t>(next) < input_.size() && input_[next] == c;
  }

  bool special() const { return special_; }

  // special_ caches a property of the scheme, and delimiters, host parsing and query encoding
  // depend on it. Setting url_.scheme_ directly would leave it stale.
  void set_scheme(std::string scheme) {
    url_.scheme_ = std::move(scheme);
    special_ = is_special_scheme(url_.scheme_);
  }

  // Appends one byte of a code point, percent-encoded when it is in `set`.
  static void append_byte(std::string& out, int c, EncodeSet set) {
    const char byte = static_cast<char>(c);
    if (in_encode_set(static_cast<unsigned char>(byte), set))
      append_percent_encoded(out, std::string_view(&byte, 1), set);
    else
      out.push_back(byte);
  }

  bool ends_component(int c) const {
    return c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\');
  }

  void shorten_path() {
    auto& path = url_.path_;
    if (url_.scheme_ == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0]))
      return;
    if (!path.empty()) path.pop_back();
  }

  // Needs a non-null base_, which holds in Relative and RelativeSlash because the states leading
  // there have checked it.
  void copy_authority_from_base() {
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.port_ = base_->port_;
  }

  // Clears buffer_ on success because Port and Path start collecting into the same buffer. After a
  // failure the whole parse is abandoned, so its content no longer matters.
  bool set_host(bool is_opaque) {
    auto host = parse_host(buffer_, is_opaque);
    if (!host) return false;
    url_.host_ = std::move(*host);
    buffer_.clear();
    return true;
  }

  void start_query() {
    url_.query_ = std::string();
    state_ = State::Query;
  }

  void start_fragment() {
    url_.fragment_ = std::string();
    state_ = State::Fragment;
  }

  // One run of the state machine for the code point `c`; false is a failure.
  bool step(int c) {
    // A state that returns with pointer_ untouched has consumed `c`. Decrementing pointer_ first
    // hands the same character to the next state, and incrementing it skips the following one.
    switch (state_) {
      case State::SchemeStart:
        if (is_alpha(c)) {
          buffer_.push_back(ascii_lower(static_cast<char>(c)));
          state_ = State::Scheme;
        } else {
          state_ = State::NoScheme;
          --pointer_;
        }
        return true;

      case State::Scheme:
        if (is_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer_.push_back(ascii_lower(static_cast<char>(c)));
        } else if (c == ':') {
          set_scheme(std::move(buffer_));
          // A moved-from string has an unspecified value, so it must be emptied before the next
          // state appends to it.
          buffer_.clear();
          if (url_.scheme_ == "file") {
            state_ = State::File;
          } else if (special() && base_ && base_->scheme_ == url_.scheme_) {
            state_ = State::SpecialRelativeOrAuthority;
          } else if (special()) {
            state_ = State::SpecialAuthoritySlashes;
          } else if (remaining_starts_with('/')) {
            state_ = State::PathOrAuthority;
            ++pointer_;
          } else {
            url_.opaque_path_ = true;
            // An opaque path is exactly one string. OpaquePath appends to path_[0] and
            // Url::pathname reads front(), so the element must exist even if nothing follows the
            // colon.
            url_.path_.assign(1, std::string());
            state_ = State::OpaquePath;
          }
        } else {
          buffer_.clear();
          state_ = State::NoScheme;
          // What looked like a scheme was not one, as in "foo/bar" at the slash. The increment in
          // run turns -1 into 0, so the whole input is read again as a relative reference.
          pointer_ = -1;
        }
        return true;

      case State::NoScheme:
        // An opaque base has no segments to resolve against, so it accepts just a fragment:
        // against "mailto:x", "#f" succeeds while "y" and the empty string fail.
        if (!base_ || (base_->opaque_path_ && c != '#')) return false;
        if (base_->opaque_path_) {
          set_scheme(base_->scheme_);
          url_.opaque_path_ = true;
          url_.path_ = base_->path_;
          url_.query_ = base_->query_;
          start_fragment();
        } else {
          state_ = base_->scheme_ == "file" ? State::File : State::Relative;
          --pointer_;
        }
        return true;

      case State::SpecialRelativeOrAuthority:
        if (c == '/' && remaining_starts_with('/')) {
          state_ = State::SpecialAuthorityIgnoreSlashes;
          ++pointer_;
        } else {
          state_ = State::Relative;
          --pointer_;
        }
        return true;

      case State::PathOrAuthority:
        if (c == '/') {
          state_ = State::Authority;
        } else {
          state_ = State::Path;
          --pointer_;
        }
        return true;

      case State::Relative:
        set_scheme(base_->scheme_);
        if (c == '/' || (special() && c == '\\')) {
          state_ = State::RelativeSlash;
          return true;
        }
        copy_authority_from_base();
        url_.path_ = base_->path_;
        // At kEof this copy is the final result: an empty reference yields the base URL without
        // its fragment.
        url_.query_ = base_->query_;
        if (c == '?') {
          start_query();
        } else if (c == '#') {
          start_fragment();
        } else if (c != kEof) {
          // Any other character begins a new last segment, so the base's query goes and its last
          // segment is dropped: "c" against "/a/b?q" gives "/a/c".
          url_.query_.reset();
          shorten_path();
          state_ = State::Path;
          --pointer_;
        }
        return true;

      case State::RelativeSlash:
        if (special() && (c == '/' || c == '\\')) {
          state_ = State::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state_ = State::Authority;
        } else {
          // The base path is deliberately not copied here, since a reference such as "/x" replaces
          // it while keeping the authority.
          copy_authority_from_base();
          state_ = State::Path;
          --pointer_;
        }
        return true;

      case State::SpecialAuthoritySlashes:
        state_ = State::SpecialAuthorityIgnoreSlashes;
        if (c == '/' && remaining_starts_with('/'))
          ++pointer_;
        else
          --pointer_;
        return true;

      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state_ = State::Authority;
          --pointer_;
        }
        return true;

      case State::Authority:
        if (c == '@') {
          // An earlier "@" turns out to belong to the credentials. For "a@b@h" the username
          // becomes "a%40b"; the inserted "%" is not in the Userinfo set, so it is not encoded
          // twice.
          if (at_sign_seen_) buffer_.insert(0, "%40");
          at_sign_seen_ = true;
          for (char byte : buffer_) {
            if (byte == ':' && !password_token_seen_) {
              // The first colon separates the name from the password and is dropped. The flag
              // outlives this "@", so later colons are password text: "u:p:q@" stores "p%3Aq".
              password_token_seen_ = true;
              continue;
            }
            append_byte(password_token_seen_ ? url_.password_ : url_.username_,
                        static_cast<unsigned char>(byte), EncodeSet::Userinfo);
          }
          buffer_.clear();
        } else if (ends_component(c)) {
          if (at_sign_seen_ && buffer_.empty()) return false;
          pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
          buffer_.clear();
          state_ = State::Host;
        } else {
          buffer_.push_back(static_cast<char>(c));
        }
        return true;

      case State::Host:
        // Colons inside brackets belong to an IPv6 address: in "[::1]:80" just the one after "]"
        // starts the port.
        if (c == ':' && !inside_brackets_) {
          // A port without a host fails for every scheme, whereas an empty host without a port is
          // refused below for special URLs alone.
          if (buffer_.empty()) return false;
          if (!set_host(!special())) return false;
          state_ = State::Port;
        } else if (ends_component(c)) {
          --pointer_;
          if (special() && buffer_.empty()) return false;
          if (!set_host(!special())) return false;
          state_ = State::PathStart;
        } else {
          if (c == '[') inside_brackets_ = true;
          if (c == ']') inside_brackets_ = false;
          buffer_.push_back(static_cast<char>(c));
        }
        return true;

      case State::Port:
        if (is_ascii_digit(c)) {
          // Leading zeros are allowed; anything past five significant digits is out of range.
          if (!(buffer_.empty() && c == '0')) buffer_.push_back(static_cast<char>(c));
          if (buffer_.size() > 5) return false;
          port_seen_ = true;
        } else if (ends_component(c)) {
          if (port_seen_) {
            // An empty buffer here means that the digits were all zeros, so the port is 0.
            // Otherwise it holds one to five digits, which std::stoul converts without throwing.
            const unsigned long port = buffer_.empty() ? 0 : std::stoul(buffer_);
            if (port > 65535) return false;
            if (default_port(url_.scheme_) == port)
              url_.port_.reset();
            else
              url_.port_ = static_cast<uint16_t>(port);
            buffer_.clear();
          }
          state_ = State::PathStart;
          --pointer_;
        } else {
          return false;
        }
        return true;

      case State::File:
        set_scheme("file");
        url_.host_ = Host{HostKind::Empty, std::string()};
        if (c == '/' || c == '\\') {
          state_ = State::FileSlash;
        } else if (base_ && base_->scheme_ == "file") {
          url_.host_ = base_->host_;
          url_.path_ = base_->path_;
          url_.query_ = base_->query_;
          if (c == '?') {
            start_query();
          } else if (c == '#') {
            start_fragment();
          } else if (c != kEof) {
            url_.query_.reset();
            if (!starts_with_windows_drive_letter(remaining_from_pointer()))
              shorten_path();
            else
              url_.path_.clear();
            state_ = State::Path;
            --pointer_;
          }
        } else {
          state_ = State::Path;
          --pointer_;
        }
        return true;

      case State::FileSlash:
        if (c == '/' || c == '\\') {
          state_ = State::FileHost;
        } else {
          if (base_ && base_->scheme_ == "file") {
            url_.host_ = base_->host_;
            if (!starts_with_windows_drive_letter(remaining_from_pointer()) &&
                !base_->path_.empty() && is_normalized_windows_drive_letter(base_->path_[0]))
              url_.path_.push_back(base_->path_[0]);
          }
          state_ = State::Path;
          --pointer_;
        }
        return true;

      case State::FileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --pointer_;
          if (is_windows_drive_letter(buffer_)) {
            // "file://C:/" names a drive, not a host; the buffer becomes the first segment.
            state_ = State::Path;
          } else if (buffer_.empty()) {
            url_.host_ = Host{HostKind::Empty, std::string()};
            state_ = State::PathStart;
          } else {
            auto host = parse_host(buffer_, false);
            if (!host) return false;
            if (host->text == "localhost") host = Host{HostKind::Empty, std::string()};
            url_.host_ = std::move(*host);
            buffer_.clear();
            state_ = State::PathStart;
          }
        } else {
          buffer_.push_back(static_cast<char>(c));
        }
        return true;

      case State::PathStart:
        if (special()) {
          state_ = State::Path;
          if (c != '/' && c != '\\') --pointer_;
        } else if (c == '?') {
          start_query();
        } else if (c == '#') {
          start_fragment();
        } else if (c != kEof) {
          state_ = State::Path;
          if (c != '/') --pointer_;
        }
        return true;

      case State::Path:
        if (c == kEof || c == '/' || (special() && c == '\\') || c == '?' || c == '#') {
          const bool slash = c == '/' || (special() && c == '\\');
          if (is_double_dot_segment(buffer_)) {
            shorten_path();
            // A dot segment at the end of the path leaves a trailing slash: "/a/b/.." becomes
            // "/a/". When a slash follows, the next segment provides the ending instead.
            if (!slash) url_.path_.emplace_back();
          } else if (is_single_dot_segment(buffer_)) {
            if (!slash) url_.path_.emplace_back();
          } else {
            // Restricted to the first segment, since a later "C|" is an ordinary name. The ":"
            // form is what shorten_path and FileSlash recognise as a drive.
            if (url_.scheme_ == "file" && url_.path_.empty() && is_windows_drive_letter(buffer_))
              buffer_[1] = ':';
            url_.path_.push_back(std::move(buffer_));
          }
          buffer_.clear();
          if (c == '?') start_query();
          if (c == '#') start_fragment();
        } else {
          // Bytes are encoded as they arrive, so the segment tests above see encoded text. "|" is
          // not in the Path set and therefore survives for the drive letter test.
          append_byte(buffer_, c, EncodeSet::Path);
        }
        return true;

      case State::OpaquePath:
        if (c == '?') {
          start_query();
        } else if (c == '#') {
          start_fragment();
        } else if (c != kEof) {
          append_byte(url_.path_[0], c, EncodeSet::C0Control);
        }
        return true;

      case State::Query:
        if (c == '#' || c == kEof) {
          // The special set adds the apostrophe: "?it's" becomes "it%27s" for "http" but keeps its
          // apostrophe for a non-special scheme.
          append_percent_encoded(*url_.query_, buffer_,
                                 special() ? EncodeSet::SpecialQuery : EncodeSet::Query);
          buffer_.clear();
          if (c == '#') start_fragment();
        } else {
          buffer_.push_back(static_cast<char>(c));
        }
        return true;

      case State::Fragment:
        if (c != kEof) {
          // A further "#" is plain text here and is kept unencoded.
          append_byte(*url_.fragment_, c, EncodeSet::Fragment);
        }
        return true;
    }
    return false;
  }

  std::string input_;
  const Url* base_;
  Url url_;
  State state_ = State::SchemeStart;
  // Text of the component being read. States hand it on empty, with two exceptions: SchemeStart
  // passes the first letter to Scheme, and FileHost passes a drive letter to Path.
  std::string buffer_;
  std::ptrdiff_t pointer_ = 0;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
  bool port_seen_ = false;
  bool special_ = false;
};

std::optional<Url> parse(std::string_view input, const Url* base) {
  // Cleaning after the repair keeps the text well-formed, because clean_input removes nothing but
  // single ASCII bytes.
  std::string cleaned =
      is_valid_utf8(input) ? clean_input(input) : clean_input(to_utf8_lossy(input));
  return Parser(std::move(cleaned), base).run();
}

}  // namespace quellon::url
