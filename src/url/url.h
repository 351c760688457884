#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "url/host.h"

namespace quellon::url {

// A URL record of the WHATWG URL Standard, produced only by `parse`.
class Url {
 public:
  // The URL API's accessors, with the values the standard's URL class returns.
  std::string href() const;
  std::string origin() const;
  std::string protocol() const;
  std::string username() const { return username_; }
  std::string password() const { return password_; }
  std::string host() const;
  std::string hostname() const;
  std::string port() const;
  std::string pathname() const;
  std::string search() const;
  std::string hash() const;

  const std::string& scheme() const { return scheme_; }  // lower case, no ':'
  bool is_special() const;
  std::optional<std::string> host_text() const;  // nullopt for a null host
  std::optional<HostKind> host_kind() const;
  std::optional<uint16_t> port_number() const { return port_; }  // explicit, non-default
  bool has_opaque_path() const { return opaque_path_; }
  bool has_query() const { return query_.has_value(); }
  bool has_fragment() const { return fragment_.has_value(); }
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }

 private:
  friend class Parser;

  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<Host> host_;
  std::optional<uint16_t> port_;
  bool opaque_path_ = false;
  std::vector<std::string> path_;  // one segment per entry; one entry for an opaque path
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

// The basic URL parser. Any byte sequence is acceptable input; ill-formed UTF-8 reads as U+FFFD.
// nullopt is a failure.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

// The default port of a special scheme; nullopt for "file" and non-special schemes.
std::optional<uint16_t> default_port(std::string_view scheme);
bool is_special_scheme(std::string_view scheme);

}  // namespace quellon::url
