#include "web/page_console.h"

#include <emscripten.h>

namespace fsprog {
namespace {

// clang-format off
EM_JS(void, pageOutput, (const char* bytes, int size), {
  // slice copies: the page may keep the bytes after the heap has changed.
  if (Module['onOutput']) Module['onOutput'](HEAPU8.slice(bytes, bytes + size));
});

EM_JS(void, pageOutputLines, (const std::int32_t* pairs, int count), {
  if (Module['onOutputLines']) Module['onOutputLines'](HEAP32.slice(pairs >> 2, (pairs >> 2) + count));
});
// clang-format on

}  // namespace

void PageConsole::writeWide(std::wstring_view text) {
  for (wchar_t c : text) {
    text_ += static_cast<unsigned long>(c) < 0x100 ? static_cast<char>(c) : '?';
  }
}

void PageConsole::flush() {
  if (text_.empty()) return;
  pageOutput(text_.data(), static_cast<int>(text_.size()));
  handedOut_ += text_.size();
  text_.clear();
}

void PageConsole::lineBegins(int lineNumber) {
  if (lineNumber == line_) return;
  line_ = lineNumber;
  const std::int32_t offset = static_cast<std::int32_t>(handedOut_ + text_.size());
  // Several marks at one offset (lines without output): the last one counts.
  if (!marks_.empty() && marks_[marks_.size() - 2] == offset) {
    marks_.back() = lineNumber;
    return;
  }
  marks_.push_back(offset);
  marks_.push_back(lineNumber);
}

void PageConsole::finish() {
  flush();
  pageOutputLines(marks_.data(), static_cast<int>(marks_.size()));
  marks_.clear();
}

}  // namespace fsprog
