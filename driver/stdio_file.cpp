#include <cerrno>
#include <cstdio>

#include "driver/input_file.h"

namespace fsprog {
namespace {

constexpr int kMaxInterruptions = 1000;

class StdioInputFile : public InputFile {
 public:
  explicit StdioInputFile(std::FILE* file) : file_(file) {}
  // Closing a file that was only read loses nothing, whatever fclose says.
  ~StdioInputFile() override { static_cast<void>(std::fclose(file_)); }
  StdioInputFile(const StdioInputFile&) = delete;
  StdioInputFile& operator=(const StdioInputFile&) = delete;

  long read(char* buffer, std::size_t size) override {
    if (failed_) return -1;
    for (int interrupted = 0;; ++interrupted) {
      errno = 0;
      std::size_t count = std::fread(buffer, 1, size, file_);
      if (!std::ferror(file_)) return static_cast<long>(count);
      // An interrupted read is no fault of the file: go on reading. Only a
      // signal storm repeats it; a bound keeps that from spinning for ever.
      if (errno == EINTR && interrupted < kMaxInterruptions) {
        std::clearerr(file_);
        if (count > 0) return static_cast<long>(count);
        continue;
      }
      // The bytes read before the error are good; the error comes next.
      failed_ = true;
      return count > 0 ? static_cast<long>(count) : -1;
    }
  }

 private:
  std::FILE* file_;
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<InputFile> StdioFileSystem::openForReading(const std::string& name) {
  // Binary: line ends are handled by the line reader alike on every system.
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (file == nullptr) return nullptr;
  return std::make_unique<StdioInputFile>(file);
}

}  // namespace fsprog
