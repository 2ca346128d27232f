// A temporary host directory tree for tests that run the DOS services over
// real files. Removes the whole tree on destruction (read-only entries too).
#pragma once

#include <string>
#include <string_view>

namespace platform::host::testing {

class TempTree {
 public:
  // `base`: the folder to make the tree in; empty for TMPDIR or /tmp.
  explicit TempTree(std::string_view base = {});
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& path() const { return path_; }
  // `relative` below the tree; parents are created as needed.
  std::string at(std::string_view relative) const;
  void writeFile(std::string_view relative, std::string_view bytes) const;
  void makeDirectory(std::string_view relative) const;
  void makeLink(std::string_view relative, std::string_view target) const;
  std::string readFile(std::string_view relative) const;
  bool exists(std::string_view relative) const;

 private:
  std::string path_;
};

}  // namespace platform::host::testing
