#pragma once

#include <string_view>

namespace quellon {

// Whether the caller runs on the thread that ran main(), where the toolkit, the web views and
// the D-Bus objects live.
bool on_main_thread();

// For entry points that only the main thread may call: in a debug build, a call from another
// thread ends the program with a message naming `entry_point`. Release builds check nothing.
void assert_main_thread(std::string_view entry_point);

}  // namespace quellon
