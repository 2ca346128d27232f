/*
 * Tests the result type that carries either a value or an error, and the status types that carry
 * success or an error code. Two small helpers stand for a call that can fail and a caller that
 * passes the failure up. The path of an error is kept outside the result and read through
 * latestErrorPath(), so tests read it before another error is made.
 */
#include "platform/error_or.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace platform {
namespace {

ErrorOr<std::unique_ptr<int>> opened(bool found) {
  if (!found) return Error(DosError::FileNotFound, "C:\\TALVORN\\TMOUSE.COM");
  return std::make_unique<int>(7);
}

Status copied(bool found) {
  // On failure PLATFORM_TRY leaves this function with the same error; on success the opened value
  // is dropped and the empty Status means done.
  PLATFORM_TRY(opened(found));
  return {};
}

TEST(ErrorOr, HoldsAMoveOnlyValueOrTheErrorAndPassesAFailureUp) {
  ErrorOr<std::unique_ptr<int>> value = opened(true);
  ASSERT_TRUE(value);
  std::unique_ptr<int> taken = std::move(value).value();
  EXPECT_EQ(*taken, 7);

  const ErrorOr<std::unique_ptr<int>> missing = opened(false);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code(), DosError::FileNotFound);
  EXPECT_EQ(latestErrorPath(), "C:\\TALVORN\\TMOUSE.COM");

  EXPECT_TRUE(copied(true));
  const Status failed = copied(false);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code(), DosError::FileNotFound);
  // The path survives the trip through copied() because it does not travel in the Status, which is
  // no larger than its code.
  EXPECT_EQ(latestErrorPath(), "C:\\TALVORN\\TMOUSE.COM");
}

// Results of plain values stay plain (the DOS build returns them in
// registers); one that owns something still moves it.
static_assert(std::is_trivially_copyable_v<ErrorOr<std::uint16_t, DosError>>);
static_assert(std::is_trivially_copyable_v<Status>);
static_assert(!std::is_trivially_copyable_v<ErrorOr<std::unique_ptr<int>>>);
static_assert(sizeof(Status) == sizeof(DosError) && sizeof(CodeStatus) == sizeof(DosError));

TEST(ErrorOr, AStatusIsDoneOnlyWhenMadeSoAndAFailureOfAnyCodeIsOne) {
  EXPECT_TRUE(Status());
  EXPECT_TRUE(CodeStatus());
  // None is in the list on purpose: a status made from a code is a failure whatever the code, so
  // None must not double as the mark of success.
  for (const DosError code : {DosError::None, DosError::FileNotFound, DosError::DiskFull,
                              static_cast<DosError>(255), static_cast<DosError>(0xFFFE)}) {
    const Status failed = Error(code);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code(), code);
    const CodeStatus failedCode = code;
    ASSERT_FALSE(failedCode);
    EXPECT_EQ(failedCode.error(), code);
  }
}

TEST(ErrorOr, AnErrorOfTheValuesOwnTypeIsMarkedAsAFailure) {
  const ErrorOr<std::string, std::string> value(std::string("settings"));
  // Value and error are both strings here, so only the Failure wrapper tells them apart; a bare
  // string is taken as the value.
  const ErrorOr<std::string, std::string> error(Failure{std::string("DOS_CWD=X: no such")});
  ASSERT_TRUE(value);
  EXPECT_EQ(value.value(), "settings");
  ASSERT_FALSE(error);
  EXPECT_EQ(error.error(), "DOS_CWD=X: no such");
}

TEST(ErrorOr, APathIsKeptWholeUpToItsRoomAndCutBeyond) {
  const std::string longest(Error::MostPathBytes, 'A');
  // Each pair is a path and what must remain of it: the full length stays whole, two bytes more
  // are cut off, and the empty path must replace the one kept before.
  for (const auto& [path, kept] : {std::pair{longest, longest}, std::pair{longest + "BC", longest},
                                   std::pair{std::string(), std::string()}}) {
    const Error error(DosError::PathNotFound, path);
    EXPECT_EQ(error.code(), DosError::PathNotFound);
    EXPECT_EQ(latestErrorPath(), kept);
  }
}

}  // namespace
}  // namespace platform
