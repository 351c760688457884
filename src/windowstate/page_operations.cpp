/*
 * Answers window-state requests by checking their JSON arguments and handing them to save or
 * restore. Every argument is checked before the service is called, so a malformed request changes
 * neither the cache nor the file. The first failure becomes the error of the whole operation.
 */
#include <cstdint>
#include <string>
#include <utility>

#include "bridge/args.h"
#include "contract/operation_names.h"
#include "windowstate/state_file.h"
#include "windowstate/window_state_service.h"

namespace quellon::windowstate {
namespace {

// "flags": an unsigned 32-bit number that names no bit beyond All.
Result<StateFlags> flags_arg(const Json& args, std::string_view command) {
  auto value = QUELLON_TRY_VALUE(bridge::required_arg(args, "flags", command));
  const Json& flags = *value;
  if (!flags.is_number_integer())
    return fail(
        bridge::invalid_args_text("flags", command, bridge::wrong_type_description(flags, "u32")));
  // Positive numbers may arrive signed or unsigned depending on where the JSON was built.
  bool in_range = flags.is_number_unsigned() ? std::in_range<uint32_t>(flags.get<uint64_t>())
                                             : std::in_range<uint32_t>(flags.get<int64_t>());
  // 4294967296 and -1 both end here, so the conversion below cannot cut a number down to a
  // different, valid one.
  if (!in_range)
    return fail(bridge::invalid_args_text(
        "flags", command, "invalid value: integer `" + flags.dump() + "`, expected u32"));
  auto number = flags.get<uint32_t>();
  // 64 sets a bit outside 63 and is refused. 0 passes and selects nothing: a save with it writes
  // the cache as it stands, without refreshing any record.
  if ((number & ~bits(StateFlags::All)) != 0)
    return fail(bridge::invalid_args_text(
        "flags", command,
        "invalid value: integer `" + flags.dump() + "`, expected window state flags (0 to 63)"));
  return static_cast<StateFlags>(number);
}

}  // namespace

Result<Json> WindowStateService::handle_page_operation(std::string_view operation, const Json& args,
                                                       const WindowLookup& lookup) {
  if (operation == contract::kWindowStateSave) {
    auto flags = QUELLON_TRY_VALUE(flags_arg(args, "save_window_state"));
    QUELLON_TRY(save(lookup, flags));
    return Json(nullptr);
  }
  if (operation == contract::kWindowStateRestore) {
    auto label = QUELLON_TRY_VALUE(bridge::string_arg(args, "label", "restore_state"));
    auto flags = QUELLON_TRY_VALUE(flags_arg(args, "restore_state"));
    // The shared pointer keeps the window object alive until the restore has returned.
    auto window = lookup(label);
    if (!window) return fail("no window with the label \"" + label + "\"");
    QUELLON_TRY(restore(*window, flags));
    return Json(nullptr);
  }
  if (operation == contract::kWindowStateFilename) return Json(std::string(kStateFileName));
  return fail("unknown window state operation \"" + std::string(operation) + "\"");
}

}  // namespace quellon::windowstate
