#pragma once

#include <gio/gio.h>

#include <string_view>

namespace quellon::backend {

// Environment entries meant for the engine's processes alone. The engine starts its processes
// with the shell's environment and offers no other, so the shell sets them in its own, before the
// engine starts and while no other thread reads the environment. The programs the shell starts
// itself go without them: the user's programs opened through xdg-open must not draw differently
// for having the shell as their parent, and the shell started again decides them afresh.

// Sets `name` to `value`. An entry the user set stays, unless `replace`.
void set_for_the_engine(const char* name, const char* value, bool replace);

// Whether `entry` (NAME=VALUE) is one the shell set for the engine.
bool is_for_the_engine(std::string_view entry);

// Leaves the entries the shell set for the engine out of what `launcher` starts.
void leave_out_engine_entries(GSubprocessLauncher* launcher);

}  // namespace quellon::backend
