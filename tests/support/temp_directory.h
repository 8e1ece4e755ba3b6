// A fresh temporary directory for one test, removed with everything in it when the test is done.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace korvala::testing {

// Inside: the directory is the current directory while it lives, so that typed file names are relative to
// it as in real use. Unchanged: the test only puts files there by their full path.
enum class WorkingDirectory { Inside, Unchanged };

class TempDirectory {
 public:
  explicit TempDirectory(WorkingDirectory working = WorkingDirectory::Inside) {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvala-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory");
    path_ = pattern;
    if (working == WorkingDirectory::Inside) {
      previous_ = std::filesystem::current_path();
      std::filesystem::current_path(path_);
    }
  }
  // Tests take rights away from their files and folders: they are given back first, so that all can go.
  ~TempDirectory() {
    std::error_code ignored;
    if (previous_) std::filesystem::current_path(*previous_, ignored);
    const auto all = std::filesystem::perms::owner_all;
    const auto add = std::filesystem::perm_options::add;
    std::filesystem::permissions(path_, all, add, ignored);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored))
      if (entry.is_directory(ignored)) std::filesystem::permissions(entry.path(), all, add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  const std::string& Path() const { return path_; }
  // The full path of a file in the directory.
  std::string PathOf(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::optional<std::filesystem::path> previous_;
  std::string path_;
};

}  // namespace korvala::testing
