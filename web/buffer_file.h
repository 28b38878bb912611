#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "driver/input_file.h"

namespace fsprog {

// Told which line of the file the reading has reached.
class LineObserver {
 public:
  virtual ~LineObserver() = default;
  // `lineNumber` counts from 1; 0 when the file has been closed.
  virtual void lineBegins(int lineNumber) = 0;
};

// The one definition file of a page run: bytes that the page holds in memory,
// under the name it shows. The bytes are not copied; they must outlive the run.
//
// Each read ends at a line feed. The line reader reads only when it has no
// whole line left, so every read begins a new line of the file, and the
// observer learns which line the output that follows belongs to; output
// after the file is closed (the summary, the end of a load) belongs to none.
class BufferFileSystem : public FileSystem {
 public:
  BufferFileSystem(std::string name, const char* bytes, std::size_t size, LineObserver& observer);

  // The file when `name` is its name, else nullptr.
  std::unique_ptr<InputFile> openForReading(const std::string& name) override;

 private:
  std::string name_;
  const char* bytes_;
  std::size_t size_;
  LineObserver& observer_;
};

}  // namespace fsprog
