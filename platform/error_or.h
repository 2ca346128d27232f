// A value or what failed: the one result type of every fallible call. The
// error says what failed and where (by default the DOS error code and the DOS
// path it concerns), so that a caller passes it up instead of rebuilding a
// message. No exceptions and no allocation: it serves the DOS build as well.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

namespace platform {

// DOS error codes, as INT 21h reports them in AX.
enum class DosError : std::uint16_t {
  None = 0,
  FileNotFound = 2,
  PathNotFound = 3,
  TooManyOpenFiles = 4,
  AccessDenied = 5,
  InvalidDrive = 15,
  NoMoreFiles = 18,
  WriteFault = 29,
  ReadFault = 30,
  GeneralFailure = 31,
  DiskFull = 39,  // what a short write is reported as by the stream layer
  FileExists = 80,
};

// What DOS calls the error, in its own words ("access denied"); empty for
// None. A code without words of its own is "DOS error" (the caller adds the
// number).
std::string_view dosErrorWords(DosError code);

// A DOS call that failed: its error code, two bytes, passed up by value
// through every step. The code is None where the failing service answers only
// done or not (a stream, a file test). The DOS path the call was given does
// not travel with it (a path held in each error was copied at each step and
// widened every frame that holds one, at 2 KB of INSTALL.EXE's code): it is
// kept once, in latestErrorPath(), and a caller that reports a failure names
// the file it asked for itself.
class Error {
 public:
  static constexpr std::size_t MostPathBytes = 79;

  // Out of line: one copy of the path's keeping for every error made.
  Error(DosError code, std::string_view path);
  // A failure whose file its caller names itself (a rule of the caller's, a
  // step not started): latestErrorPath() stays as it was.
  explicit Error(DosError code) : code_(code) {}

  DosError code() const { return code_; }

 private:
  DosError code_;
};

// The path of the latest Error made, until the next one; DOS paths are at
// most 79 bytes, so any path DOS can take is kept whole, and only a name
// longer than DOS takes is cut.
std::string_view latestErrorPath();

// Marks the error side where it could be mistaken for a value (ErrorOr<Error>,
// or an error type a value converts to).
template <typename E>
struct Failure {
  E error;
};
template <typename E>
Failure(E) -> Failure<E>;

namespace detail {

// The two sides' storage. Of values that are copied as bytes it is one too,
// so that the DOS build returns a small ErrorOr in registers; otherwise it
// moves and destroys the side it holds. (A base chosen by the type rather
// than constrained special members, which not every compiler takes.)
template <typename T, typename E,
          bool = std::is_trivially_copyable_v<T>&& std::is_trivially_copyable_v<E>>
struct ErrorOrSides {
  ErrorOrSides() {}
  bool ok_ = false;
  union {
    T value_;
    E error_;
  };
};

template <typename T, typename E>
struct ErrorOrSides<T, E, false> {
  ErrorOrSides() {}
  ErrorOrSides(ErrorOrSides&& other) noexcept : ok_(other.ok_) {
    if (ok_) {
      new (&value_) T(std::move(other.value_));
    } else {
      new (&error_) E(std::move(other.error_));
    }
  }
  ErrorOrSides(const ErrorOrSides&) = delete;
  ErrorOrSides& operator=(const ErrorOrSides&) = delete;
  ErrorOrSides& operator=(ErrorOrSides&&) = delete;
  ~ErrorOrSides() {
    if (ok_) {
      value_.~T();
    } else {
      error_.~E();
    }
  }
  bool ok_ = false;
  union {
    T value_;
    E error_;
  };
};

}  // namespace detail

// Either a T or an E, never both. Test it before taking either side.
template <typename T, typename E = Error>
class [[nodiscard]] ErrorOr : private detail::ErrorOrSides<T, E> {
  using detail::ErrorOrSides<T, E>::ok_;
  using detail::ErrorOrSides<T, E>::value_;
  using detail::ErrorOrSides<T, E>::error_;

 public:
  ErrorOr(T value) {
    ok_ = true;
    new (&value_) T(std::move(value));
  }
  ErrorOr(E error) requires(!std::is_same_v<T, E>) { new (&error_) E(std::move(error)); }
  ErrorOr(Failure<E> failure) { new (&error_) E(std::move(failure.error)); }
  ErrorOr(ErrorOr&&) = default;
  ErrorOr(const ErrorOr&) = delete;
  ErrorOr& operator=(const ErrorOr&) = delete;
  ErrorOr& operator=(ErrorOr&&) = delete;
  ~ErrorOr() = default;

  bool hasValue() const { return ok_; }
  explicit operator bool() const { return ok_; }

  T* operator->() { return &value_; }
  const T* operator->() const { return &value_; }
  T& value() & { return value_; }
  const T& value() const& { return value_; }
  T&& value() && { return std::move(value_); }
  const E& error() const { return error_; }
  E&& releaseError() { return std::move(error_); }
};

// Done, or what failed.
template <typename E>
class [[nodiscard]] ErrorOr<void, E> {
 public:
  ErrorOr() = default;
  ErrorOr(E error) : error_(std::move(error)) {}
  ErrorOr(Failure<E> failure) : error_(std::move(failure.error)) {}

  bool hasValue() const { return !error_; }
  explicit operator bool() const { return !error_; }
  const E& error() const { return *error_; }

 private:
  std::optional<E> error_;
};

// The one code no DOS call gives (DOS's codes are below 100h): it marks a
// Status or CodeStatus that is done, so that either is its code alone.
inline constexpr DosError DoneMark = static_cast<DosError>(0xFFFF);

template <typename E>
concept MarkedByCode = std::is_same_v<E, DosError> || std::is_same_v<E, Error>;

// Done, or what failed, as a code alone.
template <MarkedByCode E>
class [[nodiscard]] ErrorOr<void, E> {
 public:
  ErrorOr() : error_(done()) {}
  ErrorOr(E error) : error_(error) {}
  ErrorOr(Failure<E> failure) : error_(failure.error) {}

  bool hasValue() const { return code() == DoneMark; }
  explicit operator bool() const { return hasValue(); }
  const E& error() const { return error_; }

 private:
  static E done() {
    if constexpr (std::is_same_v<E, DosError>) {
      return DoneMark;
    } else {
      return Error(DoneMark);
    }
  }
  DosError code() const {
    if constexpr (std::is_same_v<E, DosError>) {
      return error_;
    } else {
      return error_.code();
    }
  }

  E error_;
};

// Done, or the DOS call that failed.
using Status = ErrorOr<void>;

// Done, or only the DOS code: for a call whose path its caller holds (a
// stream's write, a question about a name, a step inside one file's work),
// where keeping the path in latestErrorPath() would be work for nothing. A
// failure of code None is one where no DOS call failed (a rule of the
// caller's).
using CodeStatus = ErrorOr<void, DosError>;

inline DosError codeOf(const Error& error) { return error.code(); }
inline DosError codeOf(DosError code) { return code; }

}  // namespace platform

// Passes the code of a failure of `expression` (an ErrorOr of either error
// type) up to a caller whose error is the DosError alone.
#define PLATFORM_TRY_CODE(expression)                                          \
  do {                                                                         \
    if (auto platform_try_status = (expression); !platform_try_status)         \
      return platform::Failure{platform::codeOf(platform_try_status.error())}; \
  } while (false)

// Passes a failure of `expression` (an ErrorOr) up to the caller, whose
// result has the same error type.
#define PLATFORM_TRY(expression)                                       \
  do {                                                                 \
    if (auto platform_try_status = (expression); !platform_try_status) \
      return platform::Failure{platform_try_status.error()};           \
  } while (false)
