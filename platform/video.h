// The PC's text video: video memory, the BIOS video service (INT 10h) and the
// text-screen library that programs draw through (current colours, position and
// window). Pure logic with no host calls: the host's terminal view and the
// headless test machine both show this same memory, held in an array of its
// own; on the real PC a VideoAdapter puts it on the adapter and the BIOS.
//
// Video memory holds 80x25 cells of two bytes each, from the visible page's
// offset (the BIOS data word at 0040:004E), 160 bytes a row: the character
// (code page 437), then its attribute.
// Attribute byte: bits 0-3 text colour, bits 4-6 background, bit 7 blink.
//
// Thread role: program code only; the host's view reads it on the same thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace platform {

inline constexpr int ScreenColumns = 80;
inline constexpr int ScreenRows = 25;
inline constexpr std::uint8_t ColourTextMode = 3;
inline constexpr std::uint8_t MonochromeTextMode = 7;
inline constexpr std::uint16_t ColourSegment = 0xB800;
inline constexpr std::uint16_t MonochromeSegment = 0xB000;
inline constexpr std::uint16_t HiddenCursorBit = 0x2000;  // bit 5 of the start line

// Areas of the text library's clear.
enum class ClearArea : std::uint8_t { WholeScreen = 0, TextWindow = 2 };

struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// Where video memory lives and what the BIOS does when the mode, the cursor
// shape or the cursor position change. Offsets run from the adapter's segment
// (0xB800 or 0xB000, by mode) and stay below Video::MemoryBytes.
// Thread role: as Video's.
class VideoAdapter {
 public:
  virtual ~VideoAdapter() = default;
  virtual std::uint8_t read(std::uint16_t segment, std::size_t offset) const = 0;
  virtual void write(std::uint16_t segment, std::size_t offset, std::uint8_t value) = 0;
  virtual void modeSet(std::uint8_t /*mode*/) {}            // INT 10h 00h
  virtual void cursorShapeSet(std::uint16_t /*shape*/) {}   // 01h
  virtual void cursorMoved(int /*row*/, int /*column*/) {}  // 02h, absolute, 1-based
};

class Video {
 public:
  static constexpr std::size_t MemoryBytes = 0x8000;

  // Video memory in an array of its own, blank in light grey on black.
  // A page starts on a cell: an odd page offset is taken as the even one below.
  explicit Video(std::uint8_t initialMode = ColourTextMode, std::uint16_t pageOffset = 0);
  // Video memory and BIOS state on `adapter` (not owned), in the mode, page and
  // cursor shape it already has; the screen is left as it is.
  Video(VideoAdapter& adapter, std::uint8_t mode, std::uint16_t pageOffset,
        std::uint16_t cursorShape);
  // A copy of a Video with memory of its own has its own copy of that memory
  // (a snapshot); a copy of one on an adapter shows the same adapter.
  Video(const Video& other);
  Video& operator=(const Video& other);
  ~Video();

  // BIOS video service.
  std::uint8_t videoMode() const { return mode_; }              // 0Fh, AL
  std::uint16_t cursorShape() const { return cursorShape_; }    // 03h, CX
  void setCursorShape(std::uint16_t shape);                     // 01h
  void setVideoMode(std::uint8_t mode);                         // 00h: clears the screen
  std::uint16_t biosPageOffset() const { return pageOffset_; }  // word at 0040:004E

  // Text-screen library. Rows and columns are 1-based.
  void setTextColour(std::uint16_t colour);       // 0-31; 16-31 blink
  void setBackground(std::uint32_t colour);       // 0-7
  void setTextAttribute(std::uint8_t attribute);  // the whole byte at once
  std::uint8_t textAttribute() const { return attribute_; }
  void setTextPosition(int row, int column);  // relative to the text window
  void writeText(std::string_view cp437);
  void setTextWindow(int top, int left, int bottom, int right);
  void clear(ClearArea area);
  void setMonochromeMode() { setVideoMode(MonochromeTextMode); }

  // Direct access to video memory at segment:offset.
  std::uint8_t readByte(std::uint16_t segment, std::uint16_t offset) const;
  void writeByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value);

  // The visible page, for views and tests. Row and column 1-based.
  Cell cell(int row, int column) const;
  // Hardware cursor: absolute, 1-based; visible unless the shape hides it.
  int cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorColumn_; }
  bool cursorVisible() const { return (cursorShape_ & HiddenCursorBit) == 0; }
  // Goes up by one on every change a viewer may need to show.
  std::uint64_t changeCount() const { return changes_; }

 private:
  std::size_t cellOffset(int row, int column) const;  // absolute, 1-based
  void putCell(int row, int column, std::uint8_t character);
  void scrollWindowUp();
  void moveCursorToPosition();
  std::uint16_t segmentBase() const;

  class OwnMemory;
  std::unique_ptr<OwnMemory> ownMemory_;
  VideoAdapter* adapter_;
  std::uint8_t mode_;
  std::uint16_t pageOffset_;
  std::uint16_t cursorShape_;
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  std::uint8_t attribute_ = 0x07;
  int windowTop_ = 1, windowLeft_ = 1, windowBottom_ = ScreenRows, windowRight_ = ScreenColumns;
  int row_ = 1, column_ = 1;  // text position, relative to the window
  std::uint64_t changes_ = 0;
};

}  // namespace platform
