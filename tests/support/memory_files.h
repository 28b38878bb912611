#pragma once

// Definition files held in memory, for tests, fuzzers and benchmarks: handed
// out in blocks of a chosen size, and able to fail a read as a disk can.

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "driver/input_file.h"

namespace fsprog::support {

struct MemoryFileOptions {
  std::size_t blockSize = std::size_t{64} * 1024;  // most bytes one read hands out
  long failAfterBytes = -1;  // reads fail once this many bytes are out; -1: never
  int failAtRead = 0;        // this 1-based read and every later one fail; 0: none
};

// One file's bytes. The content is shared, never copied per open, and lives
// as long as any file reading it.
class MemoryFile : public InputFile {
 public:
  MemoryFile(std::shared_ptr<const std::string> content, MemoryFileOptions options,
             int* readCounter = nullptr);
  long read(char* buffer, std::size_t size) override;

 private:
  std::shared_ptr<const std::string> content_;
  MemoryFileOptions options_;
  int* readCounter_;
  int reads_ = 0;
  std::size_t position_ = 0;
};

// Named files in memory; a name not added cannot be opened.
class MemoryFileSystem : public FileSystem {
 public:
  void add(const std::string& name, std::string content, MemoryFileOptions options = {});
  std::unique_ptr<InputFile> openForReading(const std::string& name) override;

  std::vector<std::string> opened;  // every name asked for, in order
  int reads = 0;                    // read calls on all files opened so far

 private:
  struct Entry {
    std::shared_ptr<const std::string> content;
    MemoryFileOptions options;
  };
  std::map<std::string, Entry> files_;
};

}  // namespace fsprog::support
