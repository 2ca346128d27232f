// The DOS streams over host file descriptors. Thread role: program code only;
// each stream owns its descriptor and closes it on destruction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "platform/dos_services.h"
#include "platform/host/host_events.h"
#include "platform/host/unique_fd.h"

namespace platform::host {

// Writes as much of `bytes` as the file takes, through short writes and EINTR;
// the count written is short only when the disk is full or the write failed.
std::size_t writeFully(int fd, std::span<const std::uint8_t> bytes);
// Reads until `buffer` is full or the end of the file; short on the end or an
// error (then `failed` is set).
std::size_t readFully(int fd, std::span<std::uint8_t> buffer, bool& failed);

// The DOS code of a host errno: ENOENT path not found, ENOSPC disk full,
// EMFILE too many open files, EIO general failure, anything else access denied.
DosError errorOfErrno(int error);

// `work`, when given, is told before each read, write and commit.
std::unique_ptr<TextReader> makeTextReader(UniqueFd fd, WorkHook* work = nullptr);
std::unique_ptr<TextWriter> makeTextWriter(UniqueFd fd, WorkHook* work = nullptr);
// `writable` tells a stream opened for writing from one opened for reading.
std::unique_ptr<BinaryFile> makeBinaryFile(UniqueFd fd, bool writable, WorkHook* work = nullptr);
std::unique_ptr<FileHandle> makeFileHandle(UniqueFd fd);

}  // namespace platform::host
