#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "definition/interpreter.h"
#include "driver/input_file.h"

namespace fsprog {

// Splits a definition file into lines by the file rules (line_reader.cpp), streaming it in
// blocks so that memory does not grow with the file or a line. A read error after the first
// read ends the reading for good.
class LineReader {
 public:
  // One line: its text without the line end, and whether it was cut.
  struct Line {
    std::string_view text;  // valid until the next call of next()
    bool overLong = false;
  };

  // Reads `file`, which must outlive the reader, `blockSize` bytes at a time.
  explicit LineReader(InputFile& file, std::size_t blockSize = std::size_t{64} * 1024);

  // Reads the first block. False when the file cannot be read at all (on
  // Linux a directory opens fine and fails here).
  bool start();

  // The next line, or false at the end of the file or after a read error.
  bool next(Line& line);

  // True once a read has failed after start(): the file was not read whole.
  bool failed() const { return failed_; }

 private:
  bool refill();

  InputFile& file_;
  std::vector<char> block_;
  std::size_t position_ = 0;
  std::size_t end_ = 0;
  bool finished_ = false;
  bool failed_ = false;
  char text_[kMaxLineLength + 1] = {};
};

}  // namespace fsprog
