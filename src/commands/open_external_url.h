#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "common/result.h"
#include "contract/command_error.h"
#include "platform/url_launcher.h"

namespace quellon::commands {

using contract::CommandError;

// The serialisation of `text` to hand to the system's handler, or why it may not leave the shell:
// InvalidUrl for a text that is no absolute URL or a web address on `product_domain`,
// UnsupportedUrl for a scheme outside the allowlist.
Result<std::string, CommandError> allowed_external_url(std::string_view text,
                                                       std::string_view product_domain);

// "open-external-url": hands an absolute URL of an allowed scheme to the system's handler.
// Web addresses on `product_domain` (or any subdomain of it) stay inside the shell and are
// refused. The launcher receives the parser's serialisation, never the text as received.
// `done` receives null once the handler has opened it, or the error: at once for a URL that is
// refused, when the handler ends otherwise.
void open_external_url(std::string_view text, std::string_view product_domain,
                       platform::UrlLauncher& launcher,
                       std::function<void(Result<Json, CommandError>)> done);

}  // namespace quellon::commands
