#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "definition/console.h"
#include "web/buffer_file.h"

namespace fsprog {

// The console of a page run. It keeps the text until flush(), which the
// report channel calls before the settling pause, which it does itself once
// kFlushBytes have gathered, and which the entry point calls at the end; a flush hands
// the bytes to Module.onOutput(Uint8Array). As the file's LineObserver it
// notes where the output of each line of the file begins, and hands those
// marks over with the text: Module.onOutputLines(Int32Array of pairs: output
// byte offset from the start of the run, line number, 0 for none).
class PageConsole : public Console, public LineObserver {
 public:
  // The most text kept in the module's memory: a long listing reaches the
  // page in pieces rather than whole.
  static constexpr std::size_t kFlushBytes = std::size_t{256} * 1024;

  void write(std::string_view bytes) override;
  // Wide text is ASCII here (the program's name, ids, fixed messages).
  void writeWide(std::wstring_view text) override { write(narrowByteForByte(text)); }
  void flush() override;

  void lineBegins(int lineNumber) override;

 private:
  std::string text_;
  std::size_t handedOut_ = 0;  // bytes given to the page so far
  int line_ = 0;
  std::vector<std::int32_t> marks_;  // not yet handed over
  std::int32_t lastMarkOffset_ = -1;
};

}  // namespace fsprog
