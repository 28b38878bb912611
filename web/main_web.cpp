// Entry points in the browser. fsprog_run: the page hands over a definition
// file held in memory and the mode, and gets the exit code; the text arrives
// through the page console. It runs the same runFsprog as the command line,
// with the same arguments as "fsprog NAME /t", "fsprog NAME" or "fsprog /h".
// fsprog_describe: what each line of a file means, as the analysis reads it,
// for the page's view of the switches.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "device/hid_platform.h"
#include "driver/describe.h"
#include "driver/run.h"
#include "web/buffer_file.h"
#include "web/page_console.h"

namespace {

// clang-format off
// Tells the page that the module is about to abort for want of memory, so
// that it can say so rather than report an internal error.
EM_JS(void, noteOutOfMemory, (), { Module['outOfMemory'] = true; });
// clang-format on

// Built without exceptions, a failed allocation aborts the module; the page
// learns why first, and starts a new module for its next run.
void outOfMemory() {
  noteOutOfMemory();
  std::abort();
}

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

// The layout of fsprog_describe's answer, in 32-bit integers. The page reads
// it by these numbers (web/page/core.js); change both together.
constexpr std::int32_t kDescriptionVersion = 1;
constexpr std::size_t kHeaderFields = 11;
constexpr std::size_t kLineFields = 10;
enum LineFlag : std::int32_t {
  kFlagMouseWord = 1,
  kFlagRefused = 2,
  kFlagRepeated = 4,
  kFlagOverLong = 8,
  kFlagNoMacros = 16,
};

class Description : public fsprog::DescriptionSink {
 public:
  explicit Description(const fsprog::LoadState& state) : state_(state) {}

  void line(const fsprog::DescribedLine& line) override {
    const fsprog::LineMeaning& m = line.meaning;
    // A load looks the device up by the ids in force when the first record
    // goes out: a PID line with a product id, or any key line.
    const bool record =
        (m.kind == fsprog::LineKind::Pid && m.value != 0) || m.kind == fsprog::LineKind::Key;
    if (record && !lookedUp) {
      lookedUp = true;
      lookupVendorId = state_.vendorId;
      lookupProductId = state_.productId;
    }
    const std::int32_t flags = (m.mouseWord ? kFlagMouseWord : 0) | (m.refused ? kFlagRefused : 0) |
                               (m.repeated ? kFlagRepeated : 0) |
                               (line.overLong ? kFlagOverLong : 0) |
                               (m.noMacros ? kFlagNoMacros : 0);
    words.insert(words.end(), {line.number, static_cast<std::int32_t>(m.kind),
                               static_cast<std::int32_t>(m.problem), m.value, m.switchNumber,
                               static_cast<std::int32_t>(m.mode), m.combination, flags, m.macroStep,
                               m.commentAt});
  }

  std::vector<std::int32_t> words;
  bool lookedUp = false;
  std::int32_t lookupVendorId = 0;
  std::int32_t lookupProductId = 0;

 private:
  const fsprog::LoadState& state_;
};

class NoObserver : public fsprog::LineObserver {
 public:
  void lineBegins(int) override {}
};

// A foot switch that takes every frame and never waits: what fsprog_frames
// loads into. It answers to the ids the load looks for, so that the frames
// are those a load sends to the foot switch the user picked.
class RecordingHid : public fsprog::HidPlatform {
 public:
  RecordingHid(std::int32_t vendorId, std::int32_t productId) {
    char path[48];
    std::snprintf(path, sizeof path, "frames#vid_%04x&pid_%04x",
                  static_cast<unsigned>(vendorId & 0xffff), static_cast<unsigned>(productId & 0xffff));
    for (const char* c = path; *c != 0; ++c) path_ += static_cast<wchar_t>(*c);
  }
  bool enumerateHidInterfaces(std::vector<std::wstring>& paths) override {
    paths.push_back(path_);
    return true;
  }
  bool describeCollections(const std::wstring&, std::vector<fsprog::HidCollection>&) override {
    return false;
  }
  bool probeForWrite(const std::wstring&) override { return true; }
  fsprog::DeviceHandle openReadWrite(const std::wstring&) override { return 1; }
  fsprog::WriteOutcome writeReport(fsprog::DeviceHandle, const std::uint8_t* data,
                                   std::size_t size) override {
    frames.insert(frames.end(), data, data + size);
    return {true, size};
  }
  void closeDevice(fsprog::DeviceHandle) override {}
  void sleepMilliseconds(unsigned) override {}

  std::vector<std::uint8_t> frames;

 private:
  std::wstring path_;
};

}  // namespace

// Runs fsprog once on `size` bytes named `fileName` (UTF-8) in one of the
// modes above; returns the exit code (256 for the usage screen). With
// ASYNCIFY a load suspends at each WebHID call: the page must call it with
// ccall(..., {async: true}) and start no second run before it has ended.
extern "C" EMSCRIPTEN_KEEPALIVE int fsprog_run(const char* fileName, const char* bytes, int size,
                                               int mode) {
  using namespace fsprog;
  std::set_new_handler(outOfMemory);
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
  console.flush();
  return code;
}

// Describes `size` bytes of a definition file. Returns the address of
// 32-bit integers that stay valid until the next call: version, line count,
// 1 when the file was read whole, the final productId, vendorId,
// saveSettings, defaultTable and keysDefined, then the vendor and product id
// a load looks the device up by, and 1 when a load sends anything at all
// (else it looks up no device: the ids are 0 and 0); then per
// line that is not blank: number, kind, problem, value, switch, mode,
// combination, flags, macro step, comment offset (LineMeaning,
// driver/describe.h). It never suspends, so the page may call it at any
// time, a load's pause included.
extern "C" EMSCRIPTEN_KEEPALIVE const std::int32_t* fsprog_describe(const char* bytes, int size) {
  using namespace fsprog;
  std::set_new_handler(outOfMemory);
  static std::vector<std::int32_t> answer;
  LoadState state;
  Description description(state);
  // The buffer of the last answer is reused: most calls describe the same
  // file after a small edit.
  description.words.swap(answer);
  description.words.assign(kHeaderFields, 0);
  NoObserver none;
  BufferFileSystem files("", bytes, size < 0 ? 0 : static_cast<std::size_t>(size), none);
  std::unique_ptr<InputFile> file = files.openForReading("");
  const bool whole = describeDefinition(*file, state, description);
  std::vector<std::int32_t>& words = description.words;
  words[0] = kDescriptionVersion;
  words[1] = static_cast<std::int32_t>((words.size() - kHeaderFields) / kLineFields);
  words[2] = whole ? 1 : 0;
  words[3] = state.productId;
  words[4] = state.vendorId;
  words[5] = state.saveSettings;
  words[6] = state.defaultTable;
  words[7] = state.keysDefined;
  words[8] = description.lookupVendorId;
  words[9] = description.lookupProductId;
  words[10] = description.lookedUp ? 1 : 0;
  answer.swap(words);
  return answer.data();
}

// The frames a load of `size` bytes sends to the foot switch it looks for,
// without a device and without the settling pause: the page's tests compare
// what an edit means with what it makes a load send. Returns the address of
// two 32-bit integers, the exit code and the number of bytes sent, followed
// by those bytes; valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const std::int32_t* fsprog_frames(const char* bytes, int size) {
  using namespace fsprog;
  std::set_new_handler(outOfMemory);
  static std::vector<std::int32_t> answer;
  const std::int32_t* described = fsprog_describe(bytes, size);
  NullConsole quiet;
  NoObserver none;
  BufferFileSystem files("frames.txt", bytes, size < 0 ? 0 : static_cast<std::size_t>(size), none);
  RecordingHid hid(described[8], described[9]);
  RunEnvironment environment{quiet, files, hid};
  LoadState state;
  const int code = runFsprog({argument("fsprog"), argument("frames.txt")}, environment, state);
  answer.assign(2 + (hid.frames.size() + 3) / 4, 0);
  answer[0] = code;
  answer[1] = static_cast<std::int32_t>(hid.frames.size());
  if (!hid.frames.empty()) std::memcpy(&answer[2], hid.frames.data(), hid.frames.size());
  return answer.data();
}
