#include "web/buffer_file.h"

#include <algorithm>
#include <cstring>

namespace fsprog {
namespace {

class BufferFile : public InputFile {
 public:
  BufferFile(const char* bytes, std::size_t size, LineObserver& observer)
      : bytes_(bytes), size_(size), observer_(observer) {}
  ~BufferFile() override { observer_.lineBegins(0); }
  BufferFile(const BufferFile&) = delete;
  BufferFile& operator=(const BufferFile&) = delete;

  long read(char* buffer, std::size_t size) override {
    // The end of the file may be found while the last line, one without a
    // line feed, is still being read: it is no line of its own.
    if (position_ == size_) return 0;
    const char* start = bytes_ + position_;
    std::size_t available = std::min(size, size_ - position_);
    // Up to and including the next line feed; a line longer than the
    // reader's buffer takes several reads, all in the same line.
    const char* feed = static_cast<const char*>(std::memchr(start, '\n', available));
    std::size_t count = feed != nullptr ? static_cast<std::size_t>(feed - start) + 1 : available;
    observer_.lineBegins(lineFeeds_ + 1);
    std::memcpy(buffer, start, count);
    position_ += count;
    if (feed != nullptr) ++lineFeeds_;
    return static_cast<long>(count);
  }

 private:
  const char* bytes_;
  std::size_t size_;
  LineObserver& observer_;
  std::size_t position_ = 0;
  int lineFeeds_ = 0;
};

}  // namespace

BufferFileSystem::BufferFileSystem(std::string name, const char* bytes, std::size_t size,
                                   LineObserver& observer)
    : name_(std::move(name)), bytes_(bytes), size_(size), observer_(observer) {}

std::unique_ptr<InputFile> BufferFileSystem::openForReading(const std::string& name) {
  if (name != name_) return nullptr;
  return std::make_unique<BufferFile>(bytes_, size_, observer_);
}

}  // namespace fsprog
