/*
 * Hands out the script for the exit notice as a view of embedded text.
 */
#include "view/exit_notice.h"

namespace quellon::embedded {
extern const std::string_view exit_notice_js;
}  // namespace quellon::embedded

namespace quellon::view {

std::string_view exit_notice_script() {
  return embedded::exit_notice_js;
}

}  // namespace quellon::view
