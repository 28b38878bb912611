#include <cstdio>

#include "driver/stdout_console.h"

namespace fsprog {
namespace {

class PosixStdoutConsole : public Console {
 public:
  // Output failures (a closed pipe, a full disk) are not reported: the run's
  // result is its exit code, and there is nowhere else to say it.
  void write(std::string_view bytes) override {
    static_cast<void>(std::fwrite(bytes.data(), 1, bytes.size(), stdout));
  }

  void flush() override { static_cast<void>(std::fflush(stdout)); }

  // All texts are ASCII; the one wide string that may not be (the invocation
  // name) was widened byte for byte, so narrowing it the same way restores it.
  void writeWide(std::wstring_view text) override { write(narrowByteForByte(text)); }
};

}  // namespace

std::unique_ptr<Console> createStdoutConsole() { return std::make_unique<PosixStdoutConsole>(); }

}  // namespace fsprog
