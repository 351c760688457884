/*
 * Gives the window state tests a throwaway configuration directory and a way to make state files
 * by hand. A test creates a StateDir, hands its resolver to the service, and then writes or reads
 * the same file that the service uses. state_text turns records into the text for write.
 */
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "common/json.h"
#include "windowstate/window_state_record.h"
#include "windowstate/window_state_service.h"

namespace quellon::windowstate::testing {

// A private temporary home for one test's configuration directory, removed afterwards. The
// configuration directory itself does not exist until something writes there.
class StateDir {
 public:
  StateDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "winstate-XXXXXX").string();
    // mkdtemp fills in the name within pattern's own buffer and returns a pointer to it, so root_
    // copies it before pattern is gone.
    root_ = ::mkdtemp(pattern.data());
  }
  // Deletes the whole tree, so this object has to outlive the use of its resolver.
  ~StateDir() { std::filesystem::remove_all(root_); }

  std::filesystem::path config_dir() const {
    return root_ / "config" / "com.quellon.officedesktop";
  }
  std::filesystem::path file() const { return config_dir() / ".window-state.json"; }

  ConfigDirResolver resolver() const {
    // The path is captured by value, so the returned function does not refer back to this object.
    return [dir = config_dir()]() -> Result<std::filesystem::path> { return dir; };
  }

  void write(const std::string& text) const {
    std::filesystem::create_directories(config_dir());
    std::ofstream(file(), std::ios::binary) << text;
  }

  std::string read() const {
    // If the file does not exist, nothing is copied and the result is an empty string.
    std::ifstream in(file(), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

 private:
  std::filesystem::path root_;
};

// A state file holding these records, built without the code under test.
inline std::string state_text(const std::map<std::string, WindowStateRecord>& records) {
  // parse_state_file refuses the whole file when a record lacks a member such as fullscreen, so
  // each member is written.
  Json root = Json::object();
  for (const auto& [label, r] : records) {
    root[label] = {{"width", r.width},
                   {"height", r.height},
                   {"x", r.x},
                   {"y", r.y},
                   {"prev_x", r.prev_x},
                   {"prev_y", r.prev_y},
                   {"maximized", r.maximized},
                   {"visible", r.visible},
                   {"decorated", r.decorated},
                   {"fullscreen", r.fullscreen}};
  }
  return root.dump();
}

}  // namespace quellon::windowstate::testing
