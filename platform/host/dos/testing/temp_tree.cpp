/*
 * Makes a uniquely named host directory and removes it with its contents on destruction. The
 * constructor settles path_, and the other calls reach their entries through at(). Calls that
 * create something make the parent directories first.
 */
#include "platform/host/dos/testing/temp_tree.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace platform::host::testing {
namespace {

// Called for a directory after its contents (FTW_DP), when rmdir can succeed. Returning 0 keeps
// the walk going even if an entry could not be removed.
int removeEntry(const char* path, const struct stat* st, int type, struct FTW*) {
  if (type == FTW_DP) {
    ::rmdir(path);
  } else {
    if (st != nullptr && S_ISDIR(st->st_mode)) ::chmod(path, 0700);
    ::unlink(path);
  }
  return 0;
}

// Removing an entry needs write permission on its directory, so directories left read-only get
// their owner's full rights before the removing walk.
int openUp(const char* path, const struct stat* st, int type, struct FTW*) {
  if (type == FTW_D && st != nullptr) ::chmod(path, 0700);
  return 0;
}

void makeParents(const std::string& path) {
  // The search starts at 1 to skip the leading slash. For "/tmp/a/b" it makes "/tmp" and "/tmp/a"
  // and leaves "b" to the caller; mkdir on a directory that exists changes nothing.
  for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
    ::mkdir(path.substr(0, at).c_str(), 0755);
  }
}

}  // namespace

TempTree::TempTree(std::string_view base) {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string folder(base);
  if (folder.empty()) folder = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  std::string pattern = folder + "/dosXXXXXX";
  // mkdtemp writes the chosen name over the six X characters, so it needs the string's own buffer.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  char real[PATH_MAX];
  // Links in the temporary folder's path are resolved, since HostDos maps host paths by the real
  // path of a drive's directory.
  path_ = ::realpath(pattern.c_str(), real) != nullptr ? std::string(real) : pattern;
}

// FTW_PHYS keeps both walks from following links, so what a link points to outside the tree stays
// untouched.
TempTree::~TempTree() {
  ::nftw(path_.c_str(), openUp, 16, FTW_PHYS);
  ::nftw(path_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string TempTree::at(std::string_view relative) const {
  return relative.empty() ? path_ : path_ + "/" + std::string(relative);
}

void TempTree::writeFile(std::string_view relative, std::string_view bytes) const {
  const std::string full = at(relative);
  makeParents(full);
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + full);
}

void TempTree::makeDirectory(std::string_view relative) const {
  const std::string full = at(relative);
  makeParents(full);
  ::mkdir(full.c_str(), 0755);
}

void TempTree::makeLink(std::string_view relative, std::string_view target) const {
  const std::string full = at(relative);
  makeParents(full);
  // The target is stored as text and need not exist, so dangling links can be made too.
  if (::symlink(std::string(target).c_str(), full.c_str()) != 0) {
    throw std::runtime_error("cannot link " + full);
  }
}

std::string TempTree::readFile(std::string_view relative) const {
  std::ifstream in(at(relative), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempTree::exists(std::string_view relative) const {
  struct stat st {};
  return ::lstat(at(relative).c_str(), &st) == 0;
}

}  // namespace platform::host::testing
