// Reads JSON Lines of {"input": "...", "base": "..." | null} on stdin and writes, for each line,
// the parse result as one JSON line: {"failure": true} or the URL API's eleven accessors.
// A line that is not such an object gets {"error": "..."} and makes the exit status 1.
#include <iostream>
#include <string>

#include "common/json.h"
#include "url/url.h"

namespace {

using quellon::Json;

Json describe(const quellon::url::Url& url) {
  Json out = Json::object();
  out["href"] = url.href();
  out["origin"] = url.origin();
  out["protocol"] = url.protocol();
  out["username"] = url.username();
  out["password"] = url.password();
  out["host"] = url.host();
  out["hostname"] = url.hostname();
  out["port"] = url.port();
  out["pathname"] = url.pathname();
  out["search"] = url.search();
  out["hash"] = url.hash();
  return out;
}

Json failure() {
  return Json{{"failure", true}};
}

// A base that does not parse makes the whole case a failure, as `new URL(input, base)` does.
Json inspect(const Json& request) {
  const std::string& input = request.at("input").get_ref<const std::string&>();
  const auto base_it = request.find("base");
  if (base_it == request.end() || base_it->is_null()) {
    auto url = quellon::url::parse(input);
    return url ? describe(*url) : failure();
  }
  auto base = quellon::url::parse(base_it->get_ref<const std::string&>());
  if (!base) return failure();
  auto url = quellon::url::parse(input, &*base);
  return url ? describe(*url) : failure();
}

bool well_formed(const Json& request) {
  if (!request.is_object()) return false;
  const auto input = request.find("input");
  if (input == request.end() || !input->is_string()) return false;
  const auto base = request.find("base");
  return base == request.end() || base->is_null() || base->is_string();
}

}  // namespace

int main() {
  int status = 0;
  std::string line;
  for (int number = 1; std::getline(std::cin, line); ++number) {
    const Json request = Json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (!well_formed(request)) {
      std::cout << Json{{"error", "line " + std::to_string(number) +
                                      ": expected {\"input\": string, \"base\": string or null}"}}
                       .dump()
                << '\n';
      status = 1;
      continue;
    }
    std::cout << inspect(request).dump() << '\n';
  }
  std::cout.flush();
  return status;
}
