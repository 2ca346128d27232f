/*
 * Keeps the text screen's state (mode, page, attribute, window, position) and turns it into byte
 * reads and writes on one VideoAdapter, either an array the object owns or one passed in. Drawing
 * goes through putCell, which finds the cell's offset and writes character and attribute; direct
 * byte access bypasses the page and the window. Text positions are relative to the window and
 * become absolute only when a cell or the hardware cursor is addressed. The change count is raised
 * by the public operations, not by putCell, so a whole clear or text write counts once.
 */
#include "platform/video.h"

#include <utility>

namespace platform {
namespace {
constexpr std::uint16_t defaultCursorShape(std::uint8_t mode) {
  return mode == MonochromeTextMode ? 0x0B0C : 0x0607;
}
// Cells are byte pairs from the page's start; an odd start would put a cell's
// attribute one past the end of video memory.
constexpr std::uint16_t evenOffset(std::uint16_t offset) {
  return static_cast<std::uint16_t>(offset & ~1u);
}
}  // namespace

// One memory for both segments, as a view or a test needs it.
class Video::OwnMemory final : public VideoAdapter {
 public:
  // The segment is ignored, so a mode change that moves segmentBase() still finds the same bytes.
  std::uint8_t read(std::uint16_t, std::size_t offset) const override { return memory_[offset]; }
  void write(std::uint16_t, std::size_t offset, std::uint8_t value) override {
    memory_[offset] = value;
  }

 private:
  std::array<std::uint8_t, Video::MemoryBytes> memory_{};
};

Video::Video(std::uint8_t initialMode, std::uint16_t pageOffset)
    : ownMemory_(std::make_unique<OwnMemory>()),
      adapter_(ownMemory_.get()),
      mode_(initialMode),
      pageOffset_(evenOffset(pageOffset)),
      cursorShape_(defaultCursorShape(initialMode)) {
  // The array starts as zeros, so blanks are written to give each visible cell a space and
  // attribute 0x07. The change count stays 0.
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) putCell(row, column, ' ');
  }
}

Video::Video(VideoAdapter& adapter, std::uint8_t mode, std::uint16_t pageOffset,
             std::uint16_t cursorShape)
    : adapter_(&adapter),
      mode_(mode),
      pageOffset_(evenOffset(pageOffset)),
      cursorShape_(cursorShape) {}

// ownMemory_ is declared before adapter_ and so is initialised first; adapter_ can then point at
// the new array instead of the source's.
Video::Video(const Video& other)
    : ownMemory_(other.ownMemory_ ? std::make_unique<OwnMemory>(*other.ownMemory_) : nullptr),
      adapter_(ownMemory_ ? ownMemory_.get() : other.adapter_),
      mode_(other.mode_),
      pageOffset_(other.pageOffset_),
      cursorShape_(other.cursorShape_),
      cursorRow_(other.cursorRow_),
      cursorColumn_(other.cursorColumn_),
      attribute_(other.attribute_),
      windowTop_(other.windowTop_),
      windowLeft_(other.windowLeft_),
      windowBottom_(other.windowBottom_),
      windowRight_(other.windowRight_),
      row_(other.row_),
      column_(other.column_),
      changes_(other.changes_) {}

Video& Video::operator=(const Video& other) {
  if (this != &other) {
    // The copy allocates before anything here changes, so a failed allocation leaves this object
    // as it was. After the swap, the old array is freed with the copy.
    Video copy(other);
    std::swap(ownMemory_, copy.ownMemory_);
    adapter_ = ownMemory_ ? ownMemory_.get() : other.adapter_;
    mode_ = copy.mode_, pageOffset_ = copy.pageOffset_, cursorShape_ = copy.cursorShape_;
    cursorRow_ = copy.cursorRow_, cursorColumn_ = copy.cursorColumn_;
    attribute_ = copy.attribute_;
    windowTop_ = copy.windowTop_, windowLeft_ = copy.windowLeft_;
    windowBottom_ = copy.windowBottom_, windowRight_ = copy.windowRight_;
    row_ = copy.row_, column_ = copy.column_;
    // The count is taken over too, so it can drop on assignment.
    changes_ = copy.changes_;
  }
  return *this;
}

// Defined here because unique_ptr's deleter needs OwnMemory complete, and the header only declares
// it.
Video::~Video() = default;

// Row 2, column 3 on page 0 gives (80 + 2) * 2 = 164. Offsets past the end wrap to the start; as
// page offset and memory size are both even, the attribute at the next byte stays inside.
std::size_t Video::cellOffset(int row, int column) const {
  return (pageOffset_ + static_cast<std::size_t>((row - 1) * ScreenColumns + (column - 1)) * 2) %
         MemoryBytes;
}

std::uint16_t Video::segmentBase() const {
  return mode_ == MonochromeTextMode ? MonochromeSegment : ColourSegment;
}

void Video::setCursorShape(std::uint16_t shape) {
  cursorShape_ = shape;
  adapter_->cursorShapeSet(shape);
  ++changes_;
}

// The mode and attribute must be set before clear(), which picks the segment from the one and
// fills with the other. clear() also raises the change count.
void Video::setVideoMode(std::uint8_t mode) {
  mode_ = mode;
  adapter_->modeSet(mode);
  cursorShape_ = defaultCursorShape(mode);
  attribute_ = 0x07;
  windowTop_ = 1, windowLeft_ = 1, windowBottom_ = ScreenRows, windowRight_ = ScreenColumns;
  clear(ClearArea::WholeScreen);
}

void Video::setTextColour(std::uint16_t colour) {
  // Bit 4 of the colour moves to bit 7, the blink bit: colour 0x1E over attribute 0x17 gives 0x9E,
  // with background 1 kept.
  const int blink = (colour & 0x10) != 0 ? 0x80 : 0;
  attribute_ = static_cast<std::uint8_t>((attribute_ & 0x70) | (colour & 0x0F) | blink);
}

void Video::setBackground(std::uint32_t colour) {
  // The mask 0x8F keeps blink and text colour; only the colour's low three bits are used, so 9
  // acts as 1.
  attribute_ = static_cast<std::uint8_t>((attribute_ & 0x8F) | ((colour & 0x07) << 4));
}

void Video::setTextAttribute(std::uint8_t attribute) { attribute_ = attribute; }

void Video::moveCursorToPosition() {
  cursorRow_ = windowTop_ + row_ - 1;
  cursorColumn_ = windowLeft_ + column_ - 1;
  adapter_->cursorMoved(cursorRow_, cursorColumn_);
  ++changes_;
}

void Video::setTextPosition(int row, int column) {
  const int height = windowBottom_ - windowTop_ + 1;
  const int width = windowRight_ - windowLeft_ + 1;
  // Positions outside the window are clamped to it, as the text library does.
  row_ = row < 1 ? 1 : (row > height ? height : row);
  column_ = column < 1 ? 1 : (column > width ? width : column);
  moveCursorToPosition();
}

void Video::putCell(int row, int column, std::uint8_t character) {
  const std::size_t at = cellOffset(row, column);
  adapter_->write(segmentBase(), at, character);
  adapter_->write(segmentBase(), at + 1, attribute_);
}

void Video::scrollWindowUp() {
  // Rows go top down so that each is read before it is overwritten. A window one row high skips
  // this loop and is only blanked, in the current attribute.
  for (int row = windowTop_; row < windowBottom_; ++row) {
    for (int column = windowLeft_; column <= windowRight_; ++column) {
      const std::size_t to = cellOffset(row, column);
      const std::size_t from = cellOffset(row + 1, column);
      adapter_->write(segmentBase(), to, adapter_->read(segmentBase(), from));
      adapter_->write(segmentBase(), to + 1, adapter_->read(segmentBase(), from + 1));
    }
  }
  for (int column = windowLeft_; column <= windowRight_; ++column)
    putCell(windowBottom_, column, ' ');
}

void Video::writeText(std::string_view cp437) {
  const int height = windowBottom_ - windowTop_ + 1;
  const int width = windowRight_ - windowLeft_ + 1;
  for (const char byte : cp437) {
    // The wrap waits for the next character: 80 characters in an 80-wide window leave column_ at
    // 81, and filling the bottom row doesn't scroll yet.
    if (column_ > width) {  // wrap inside the window, scrolling at its bottom
      column_ = 1;
      if (row_ == height) {
        scrollWindowUp();
      } else {
        ++row_;
      }
    }
    // Control codes get no special treatment: a byte 0x0A fills a cell and doesn't start a new
    // line.
    putCell(windowTop_ + row_ - 1, windowLeft_ + column_ - 1, static_cast<std::uint8_t>(byte));
    ++column_;
  }
  // The cursor stands after the last character; at the window's right edge it
  // stays on the last cell until the next character wraps.
  cursorRow_ = windowTop_ + row_ - 1;
  cursorColumn_ = windowLeft_ + (column_ > width ? width : column_) - 1;
  adapter_->cursorMoved(cursorRow_, cursorColumn_);
  ++changes_;
}

void Video::setTextWindow(int top, int left, int bottom, int right) {
  if (top < 1 || left < 1 || bottom > ScreenRows || right > ScreenColumns || top > bottom ||
      left > right) {
    return;  // an impossible window is refused, as the library refuses it
  }
  windowTop_ = top, windowLeft_ = left, windowBottom_ = bottom, windowRight_ = right;
  // The hardware cursor stays put until the next write, clear or positioning.
  row_ = 1, column_ = 1;
}

void Video::clear(ClearArea area) {
  const bool whole = area == ClearArea::WholeScreen;
  const int top = whole ? 1 : windowTop_, bottom = whole ? ScreenRows : windowBottom_;
  const int left = whole ? 1 : windowLeft_, right = whole ? ScreenColumns : windowRight_;
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) putCell(row, column, ' ');
  }
  // Home is the window's top left corner, even after a whole-screen clear, which leaves the window
  // as set.
  row_ = 1, column_ = 1;
  moveCursorToPosition();
}

std::uint8_t Video::readByte(std::uint16_t segment, std::uint16_t offset) const {
  // Different segment:offset pairs can name one byte: in colour mode 0xB801:0x0004 is 16 + 4 = 20,
  // the same as 0xB800:0x0014.
  const long linear = (static_cast<long>(segment) - segmentBase()) * 16 + offset;
  if (linear < 0 || linear >= static_cast<long>(MemoryBytes)) return 0xFF;  // open bus
  return adapter_->read(segmentBase(), static_cast<std::size_t>(linear));
}

void Video::writeByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
  const long linear = (static_cast<long>(segment) - segmentBase()) * 16 + offset;
  // A write outside video memory is dropped and not counted as a change.
  if (linear < 0 || linear >= static_cast<long>(MemoryBytes)) return;
  adapter_->write(segmentBase(), static_cast<std::size_t>(linear), value);
  ++changes_;
}

Cell Video::cell(int row, int column) const {
  const std::size_t at = cellOffset(row, column);
  return Cell{adapter_->read(segmentBase(), at), adapter_->read(segmentBase(), at + 1)};
}

}  // namespace platform
