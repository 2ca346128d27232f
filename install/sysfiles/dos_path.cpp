/*
 * Builds DOS path texts in a fixed buffer, each part added through one bounded append.
 */
#include "install/sysfiles/dos_path.h"

namespace install {

PathText joinedPath(std::string_view directory, std::string_view name) {
  return PathText(directory, name);
}

PathText::PathText(std::string_view directory, std::string_view name) {
  append(directory);
  append('\\');
  append(name);
}

// Keeps what fits: with 75 bytes held, ten more add four.
void PathText::append(std::string_view text) {
  const std::size_t room = MostBytes - length_;
  const std::size_t taken = text.size() < room ? text.size() : room;
  text.copy(text_.data() + length_, taken);
  length_ = static_cast<std::uint8_t>(length_ + taken);
}

}  // namespace install
