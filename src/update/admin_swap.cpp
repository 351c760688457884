#include "update/admin_swap.h"

namespace quellon::update {

std::string shell_quote(std::string_view value) {
  std::string quoted = "'";
  for (const char c : value) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

std::string admin_swap_command(const std::filesystem::path& helper,
                               const std::filesystem::path& new_app,
                               const std::filesystem::path& installed,
                               const std::filesystem::path& backup) {
  const std::string helper_q = shell_quote(helper.native());
  const std::string new_q = shell_quote(new_app.native());
  const std::string cur_q = shell_quote(installed.native());
  const std::string bak_q = shell_quote(backup.native());
  // The new app was unpacked by the user; as administrator it first takes the installed app's
  // owner, so an app in a folder the user may not write does not come back user-writable.
  return "chown -R --reference=" + cur_q + " -- " + new_q + " && case \"$(" + helper_q + " " +
         new_q + " " + cur_q + " 2>/dev/null)\" in swapped) rm -rf " + new_q + ";; failed) mv -f " +
         cur_q + " " + bak_q + " && { mv -f " + new_q + " " + cur_q + " || { mv -f " + bak_q + " " +
         cur_q + "; exit 1; }; } && rm -rf " + bak_q + ";; *) exit 1;; esac";
}

}  // namespace quellon::update
