#pragma once

// The lines of a definition file as the run must see them, written out
// independently of the line reader, for checks that compare against it.

#include <string>
#include <vector>

namespace fsprog::support {

struct DefinitionLine {
  std::string text;  // at most 255 characters, cut at a NUL
  bool overLong;     // the line had more than 255 characters
};

struct DefinitionLines {
  std::vector<DefinitionLine> lines;
  bool readFailed = false;  // the file could not be read to its end
};

// Splits `content` by the file rules: a line feed ends a line, a carriage
// return right before it is dropped, the last line needs no line feed, a
// line keeps its first 255 characters and is cut at a NUL. With
// readableBytes >= 0, a read fails once that many bytes are out: the lines
// complete before it count, the one it cuts does not, and readFailed is set.
DefinitionLines splitDefinitionLines(const std::string& content, long readableBytes = -1);

}  // namespace fsprog::support
