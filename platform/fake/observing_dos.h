// A DOS that passes every call on to another one and tells a test when a file
// is opened, so the test can look at the screen at that moment of a run.
// Single thread: the test's. The wrapped DOS must outlive this one.
#pragma once

#include <functional>
#include <string_view>

#include "platform/fake/forwarding_dos.h"

namespace platform::fake {

class ObservingDos final : public ForwardingDos {
 public:
  // Called with the DOS path before each text or binary open for reading.
  using OpenObserver = std::function<void(std::string_view path)>;

  ObservingDos(DosServices& inner, OpenObserver observer)
      : ForwardingDos(inner), observer_(std::move(observer)) {}

  ErrorOr<std::unique_ptr<TextReader>> openTextForReading(std::string_view path) override {
    observer_(path);
    return ForwardingDos::openTextForReading(path);
  }
  ErrorOr<std::unique_ptr<BinaryFile>> openBinaryForReading(std::string_view path) override {
    observer_(path);
    return ForwardingDos::openBinaryForReading(path);
  }

 private:
  OpenObserver observer_;
};

}  // namespace platform::fake
