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

void PageConsole::write(std::string_view bytes) {
  text_.append(bytes);
  if (text_.size() >= kFlushBytes) flush();
}

void PageConsole::flush() {
  // The marks first: the page places the text it is handed by them.
  if (!marks_.empty()) {
    pageOutputLines(marks_.data(), static_cast<int>(marks_.size()));
    marks_.clear();
  }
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
  if (offset == lastMarkOffset_ && !marks_.empty()) {
    marks_.back() = lineNumber;
    return;
  }
  // A mark at the same offset that already went out with a flush is replaced
  // on the page by this later one.
  lastMarkOffset_ = offset;
  marks_.push_back(offset);
  marks_.push_back(lineNumber);
}

}  // namespace fsprog
