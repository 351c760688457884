/*
 * Reads a parsed Url and writes it back as text. The methods build their strings on demand from
 * the stored components, with href joining them in order and the others returning single parts or
 * combinations. Absent and empty are distinct in storage: href writes a bare "?" or "#" for an
 * empty query or fragment, while search and hash return "" in both cases.
 */
#include "url/url.h"

namespace quellon::url {

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "file" || scheme == "ws" ||
         scheme == "wss" || scheme == "ftp";
}

std::optional<uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool Url::is_special() const {
  return is_special_scheme(scheme_);
}

std::optional<std::string> Url::host_text() const {
  if (!host_) return std::nullopt;
  return host_->text;
}

std::optional<HostKind> Url::host_kind() const {
  if (!host_) return std::nullopt;
  return host_->kind;
}

std::string Url::href() const {
  std::string out = scheme_;
  out.push_back(':');
  if (host_) {
    out += "//";
    // Either part alone needs the "@": an empty username with password "p" is written as ":p@".
    if (!username_.empty() || !password_.empty()) {
      out += username_;
      if (!password_.empty()) {
        out.push_back(':');
        out += password_;
      }
      out.push_back('@');
    }
    out += host_->text;
    if (port_) {
      out.push_back(':');
      out += std::to_string(*port_);
    }
  }
  // Without "/." a path whose first segment is empty would read back as a host.
  if (!host_ && !opaque_path_ && path_.size() > 1 && path_[0].empty()) out += "/.";
  out += pathname();
  if (query_) {
    out.push_back('?');
    out += *query_;
  }
  if (fragment_) {
    out.push_back('#');
    out += *fragment_;
  }
  return out;
}

std::string Url::origin() const {
  if (scheme_ == "blob") {
    auto inner = parse(pathname());
    if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
    return "null";
  }
  if (scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" || scheme_ == "wss" ||
      scheme_ == "ftp") {
    std::string out = scheme_;
    out += "://";
    out += host();
    return out;
  }
  return "null";
}

std::string Url::protocol() const {
  return scheme_ + ":";
}

std::string Url::host() const {
  if (!host_) return "";
  if (!port_) return host_->text;
  return host_->text + ":" + std::to_string(*port_);
}

std::string Url::hostname() const {
  return host_ ? host_->text : std::string();
}

std::string Url::port() const {
  return port_ ? std::to_string(*port_) : std::string();
}

std::string Url::pathname() const {
  // Relies on the parser storing an opaque path as exactly one string, so front() has an element
  // to return.
  if (opaque_path_) return path_.front();
  std::string out;
  // Each segment brings its own leading slash, so no segments give "" and a single empty one gives
  // "/".
  for (const std::string& segment : path_) {
    out.push_back('/');
    out += segment;
  }
  return out;
}

std::string Url::search() const {
  if (!query_ || query_->empty()) return "";
  return "?" + *query_;
}

std::string Url::hash() const {
  if (!fragment_ || fragment_->empty()) return "";
  return "#" + *fragment_;
}

}  // namespace quellon::url
