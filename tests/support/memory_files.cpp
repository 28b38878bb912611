/*
 * MemoryFileSystem keeps each added name's content and options; every open logs the name and hands
 * out a new MemoryFile with its own position and read count, which also adds to the system's reads
 * counter. A MemoryFile hands out bytes in pieces no larger than the block size and fails from a
 * chosen read or byte count on.
 */
#include "memory_files.h"

#include <algorithm>
#include <cstring>

namespace fsprog::support {

MemoryFile::MemoryFile(std::shared_ptr<const std::string> content, MemoryFileOptions options,
                       int* readCounter)
    : content_(std::move(content)), options_(options), readCounter_(readCounter) {
  // A block size of 0 would make each read return 0 bytes, which reads as end of file.
  options_.blockSize = std::max<std::size_t>(options_.blockSize, 1);
}

long MemoryFile::read(char* buffer, std::size_t size) {
  ++reads_;
  if (readCounter_ != nullptr) ++*readCounter_;
  // The read is counted before this check, so failing reads count too.
  if (options_.failAtRead > 0 && reads_ >= options_.failAtRead) return -1;
  std::size_t end = content_->size();
  if (options_.failAfterBytes >= 0) {
    const auto limit = static_cast<std::size_t>(options_.failAfterBytes);
    // With failAfterBytes 10 and blockSize 7, reads return 7, then 3, then -1.
    if (position_ >= limit) return -1;
    end = std::min(end, limit);
  }
  // At the end of the content this is 0, the end-of-file answer.
  const std::size_t count = std::min({size, options_.blockSize, end - position_});
  std::memcpy(buffer, content_->data() + position_, count);
  position_ += count;
  return static_cast<long>(count);
}

void MemoryFileSystem::add(const std::string& name, std::string content,
                           MemoryFileOptions options) {
  files_[name] = Entry{std::make_shared<const std::string>(std::move(content)), options};
}

std::unique_ptr<InputFile> MemoryFileSystem::openForReading(const std::string& name) {
  opened.push_back(name);
  const auto found = files_.find(name);
  if (found == files_.end()) return nullptr;
  return std::make_unique<MemoryFile>(found->second.content, found->second.options, &reads);
}

}  // namespace fsprog::support
