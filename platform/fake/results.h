// For tests that look at what a DOS call gave: the stream an open or a create
// gave (or null for its error), and the code of a result (None when done).
#pragma once

#include <memory>

#include "platform/error_or.h"

namespace platform::fake {

template <typename Stream>
std::unique_ptr<Stream> streamOrNull(ErrorOr<std::unique_ptr<Stream>>&& opened) {
  if (!opened) return nullptr;
  return std::move(opened).value();
}

template <typename Result>
DosError codeOf(const Result& result) {
  return result ? DosError::None : platform::codeOf(result.error());
}

}  // namespace platform::fake
