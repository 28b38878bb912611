#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "definition/console.h"
#include "web/buffer_file.h"

namespace fsprog {

// The console of a page run. It keeps the text until flush(), which the
// report channel calls before the settling pause and the entry point at the
// end, and then hands the bytes to Module.onOutput(Uint8Array). As the
// file's LineObserver it notes where the output of each line of the file
// begins; finish() hands those marks to Module.onOutputLines(Int32Array of
// pairs: output byte offset, line number, 0 for none).
class PageConsole : public Console, public LineObserver {
 public:
  void write(std::string_view bytes) override { text_.append(bytes); }
  // Wide text is ASCII here (the program's name, ids, fixed messages); a
  // character beyond one byte becomes '?'.
  void writeWide(std::wstring_view text) override;
  void flush() override;

  void lineBegins(int lineNumber) override;

  // Flushes and hands over the line marks.
  void finish();

 private:
  std::string text_;
  std::size_t handedOut_ = 0;  // bytes given to the page so far
  int line_ = 0;
  std::vector<std::int32_t> marks_;
};

}  // namespace fsprog
