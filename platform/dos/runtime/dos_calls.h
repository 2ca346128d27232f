// The INT 21h functions we use, each named once, and the few calls every
// program needs: writing to a handle (DOS text with '\n' as CR LF included),
// the interrupt vectors, the environment block and the program end. Usable
// by any of our programs, a .COM as well. Thread role: program code only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/dos/runtime/real_mode.h"

namespace platform::dos {

// AH of an INT 21h call.
enum class DosFunction : std::uint8_t {
  DiskReset = 0x0D,
  CurrentDrive = 0x19,
  SetTransferArea = 0x1A,
  SetVector = 0x25,
  TimeOfDay = 0x2C,
  BreakCheck = 0x33,  // AL 0: read BREAK into DL; AL 1: set it from DL
  GetVector = 0x35,
  FreeSpace = 0x36,
  MakeDirectory = 0x39,
  RemoveDirectory = 0x3A,
  OpenFile = 0x3D,  // AL: the access mode
  CloseFile = 0x3E,
  ReadFile = 0x3F,
  WriteFile = 0x40,
  DeleteFile = 0x41,
  SeekFile = 0x42,        // AL: 0 from the start, 1 from here, 2 from the end
  FileAttributes = 0x43,  // AL 0: read
  DeviceControl = 0x44,   // AL 0: the handle's device information
  DuplicateHandle = 0x45,
  CurrentDirectory = 0x47,
  AllocateMemory = 0x48,  // BX paragraphs; failing, BX gives the largest block
  EndProgram = 0x4C,      // AL: the status
  FindFirstFile = 0x4E,
  RenameFile = 0x56,
  FileDateTime = 0x57,  // AL 0: read; AL 1: set
  CreateNewFile = 0x5B,
  TrueName = 0x60,
  CommitFile = 0x68,
};

// The registers of a call of `function` (AL = `subfunction`), DS = ES = ours.
inline Registers dosRequest(DosFunction function, std::uint8_t subfunction = 0) {
  Registers r;
  r.ax = static_cast<std::uint16_t>(static_cast<std::uint16_t>(function) << 8 | subfunction);
  return r;
}
// Issues the call; true when DOS reports success (carry clear).
inline bool callDos(Registers& r) { return !dosCall(r).carry(); }

inline constexpr std::uint16_t StandardOutput = 1;
inline constexpr std::uint16_t StandardError = 2;

// Moves `count` bytes to or from a handle in the pieces DOS takes, until done
// or DOS moves fewer (end of file, full disk) or fails (`failed` set).
std::size_t writeHandle(std::uint16_t handle, const void* bytes, std::size_t count, bool& failed);
std::size_t readHandle(std::uint16_t handle, void* bytes, std::size_t count, bool& failed);
// DOS text: each '\n' goes out as CR LF. False when not every byte went out.
bool writeDosText(std::uint16_t handle, std::string_view text);

// Vectors as far addresses segment:offset (35h, 25h).
std::uint32_t vectorAt(std::uint8_t vector);
void setVectorTo(std::uint8_t vector, std::uint32_t farAddress);

// The environment block handed over in the PSP: the offset in it of NAME's
// value (names compared in any case), or none. With the segment, for peekByte.
std::uint16_t environmentSegment();
inline constexpr std::uint16_t NoEnvironmentValue = 0xFFFF;
std::uint16_t environmentValueOffset(std::string_view name);
// The offset of the program's full path after the variables (DOS 3 and later),
// or NoEnvironmentValue.
std::uint16_t programPathOffset();
// The command line after the program's name (the PSP's command tail), blanks
// at either end dropped, copied into `buffer`.
std::string_view commandTail(char (&buffer)[128]);

// Copies the NUL-terminated string at `offset` of the environment into
// `into` (capacity bytes, NUL included); false when it does not fit.
bool copyEnvironmentText(std::uint16_t offset, char* into, std::size_t capacity);

}  // namespace platform::dos
