// Entry point in the browser: the page hands over a definition file held in
// memory and the mode, and gets the exit code; the text arrives through the
// page console. It runs the same runFsprog as the command line, with the
// same arguments as "fsprog NAME /t", "fsprog NAME" or "fsprog /h".
#include <emscripten.h>

#include <string>
#include <vector>

#include "device/hid_platform.h"
#include "driver/run.h"
#include "web/buffer_file.h"
#include "web/page_console.h"

namespace {

// The modes of fsprog_run.
enum PageMode : int {
  kModeAnalyse = 0,  // fsprog NAME /t
  kModeLoad = 1,     // fsprog NAME
  kModeUsage = 2,    // fsprog /h
};

fsprog::CommandArgument argument(const std::string& text) {
  fsprog::CommandArgument result;
  result.fileName = text;
  // Widened byte for byte, as on POSIX systems: only compared with options.
  for (unsigned char c : text) result.text += static_cast<wchar_t>(c);
  return result;
}

}  // namespace

// Runs fsprog once on `size` bytes named `fileName` (UTF-8) in one of the
// modes above; returns the exit code (256 for the usage screen). With
// ASYNCIFY a load suspends at each WebHID call: the page must call it with
// ccall(..., {async: true}) and start no second run before it has ended.
extern "C" EMSCRIPTEN_KEEPALIVE int fsprog_run(const char* fileName, const char* bytes, int size,
                                               int mode) {
  using namespace fsprog;
  PageConsole console;
  BufferFileSystem files(fileName, bytes, size < 0 ? 0 : static_cast<std::size_t>(size), console);
  std::unique_ptr<HidPlatform> hid = createSystemHidPlatform();
  RunEnvironment environment{console, files, *hid};

  std::vector<CommandArgument> arguments{argument("fsprog")};
  if (mode == kModeUsage) {
    arguments.push_back(argument("/h"));
  } else {
    arguments.push_back(argument(fileName));
    if (mode == kModeAnalyse) arguments.push_back(argument("/t"));
  }

  LoadState state;
  int code = runFsprog(arguments, environment, state);
  console.finish();
  return code;
}
