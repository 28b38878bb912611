// Entry points in the browser. fsprog_run: the page hands over a definition
// file held in memory and the mode, and gets the exit code; the text arrives
// through the page console. It runs the same runFsprog as the command line,
// with the same arguments as "fsprog NAME /t", "fsprog NAME" or "fsprog /h".
// fsprog_describe: what each line of a file means, as the analysis reads it,
// for the page's view of the switches; fsprog_description_layout: how its
// answer is laid out.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <string_view>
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

// The layout of fsprog_describe's answer, in 32-bit integers: the header's
// words, then lineCount times the line's words. The word "flags" of each
// holds the flags of its list, bit 0 first. These tables are the layout's one
// definition, each name beside its value: fsprog_description_layout() hands
// the names to the page, which reads every word and bit by them and names
// its fields after them (web/page/core.js).
constexpr std::int32_t kDescriptionVersion = 2;

// What the header is made of.
struct Whole {
  const fsprog::LoadState& state;  // after the last line
  const fsprog::DescriptionResult& result;
  std::int32_t lineCount;
};

template <typename Source>
struct Word {
  std::string_view name;
  std::int32_t (*value)(const Source&);
};

template <typename Source>
struct Flag {
  std::string_view name;
  bool (*value)(const Source&);
};

using fsprog::DescribedLine;

constexpr Flag<Whole> kHeaderFlags[] = {
    {"whole", [](const Whole& w) { return w.result.whole; }},
    {"saveSettings", [](const Whole& w) { return w.state.saveSettings != 0; }},
    {"defaultTable", [](const Whole& w) { return w.state.defaultTable != 0; }},
    {"keysDefined", [](const Whole& w) { return w.state.keysDefined != 0; }},
    {"sends", [](const Whole& w) { return w.result.sends; }},
};

constexpr Flag<DescribedLine> kLineFlags[] = {
    {"mouseWord", [](const DescribedLine& l) { return l.meaning.mouseWord; }},
    {"refused", [](const DescribedLine& l) { return l.meaning.refused; }},
    {"repeated", [](const DescribedLine& l) { return l.meaning.repeated; }},
    {"overLong", [](const DescribedLine& l) { return l.overLong; }},
    {"noMacros", [](const DescribedLine& l) { return l.meaning.noMacros; }},
    {"endsMacro", [](const DescribedLine& l) { return l.meaning.endsMacro; }},
    {"afterEnd", [](const DescribedLine& l) { return l.afterEnd; }},
};

// The flags of `flags` that `source` has set, as one word.
template <typename Source, std::size_t N>
std::int32_t flagWord(const Flag<Source> (&flags)[N], const Source& source) {
  static_assert(N <= 31, "the flags fit into one word");
  std::int32_t word = 0;
  for (std::size_t i = 0; i < N; ++i) {
    if (flags[i].value(source)) word |= std::int32_t{1} << i;
  }
  return word;
}

constexpr Word<Whole> kHeaderWords[] = {
    // The page checks this word against the layout's version.
    {"version", [](const Whole&) { return kDescriptionVersion; }},
    {"lineCount", [](const Whole& w) { return w.lineCount; }},
    {"productId", [](const Whole& w) { return w.state.productId; }},
    {"vendorId", [](const Whole& w) { return w.state.vendorId; }},
    {"lookupVendorId", [](const Whole& w) { return w.result.lookupVendorId; }},
    {"lookupProductId", [](const Whole& w) { return w.result.lookupProductId; }},
    {"flags", [](const Whole& w) { return flagWord(kHeaderFlags, w); }},
};

constexpr Word<DescribedLine> kLineWords[] = {
    {"line", [](const DescribedLine& l) { return l.number; }},
    {"kind", [](const DescribedLine& l) { return static_cast<std::int32_t>(l.meaning.kind); }},
    {"problem",
     [](const DescribedLine& l) { return static_cast<std::int32_t>(l.meaning.problem); }},
    {"value", [](const DescribedLine& l) { return l.meaning.value; }},
    {"switchNumber", [](const DescribedLine& l) { return l.meaning.switchNumber; }},
    {"mode", [](const DescribedLine& l) { return static_cast<std::int32_t>(l.meaning.mode); }},
    {"combination", [](const DescribedLine& l) { return l.meaning.combination; }},
    {"flags", [](const DescribedLine& l) { return flagWord(kLineFlags, l); }},
    {"macroStep", [](const DescribedLine& l) { return l.meaning.macroStep; }},
    {"commentAt", [](const DescribedLine& l) { return l.meaning.commentAt; }},
};

constexpr std::size_t kHeaderSize = std::size(kHeaderWords);
constexpr std::size_t kLineSize = std::size(kLineWords);

// The names of a table as a JSON array.
template <typename Entry, std::size_t N>
std::string jsonNames(const Entry (&entries)[N]) {
  std::string text = "[";
  for (std::size_t i = 0; i < N; ++i) {
    if (i != 0) text += ',';
    text += '"';
    text += entries[i].name;
    text += '"';
  }
  return text + "]";
}

class Description : public fsprog::DescriptionSink {
 public:
  void line(const DescribedLine& line) override {
    for (const Word<DescribedLine>& word : kLineWords) words.push_back(word.value(line));
  }

  std::vector<std::int32_t> words;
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
                  static_cast<unsigned>(vendorId & 0xffff),
                  static_cast<unsigned>(productId & 0xffff));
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

// The layout of fsprog_describe's answer, as JSON text that stays valid:
// {"version":V,"header":[names],"headerFlags":[names],"line":[names],
// "lineFlags":[names]}, the words in the order of their names, and each
// flags list from bit 0.
extern "C" EMSCRIPTEN_KEEPALIVE const char* fsprog_description_layout() {
  static const std::string layout =
      "{\"version\":" + std::to_string(kDescriptionVersion) +
      ",\"header\":" + jsonNames(kHeaderWords) + ",\"headerFlags\":" + jsonNames(kHeaderFlags) +
      ",\"line\":" + jsonNames(kLineWords) + ",\"lineFlags\":" + jsonNames(kLineFlags) + "}";
  return layout.c_str();
}

// Describes `size` bytes of a definition file (describeDefinition,
// driver/describe.h). Returns the address of 32-bit integers, laid out as
// fsprog_description_layout() says, that stay valid until the next call. It
// never suspends, so the page may call it at any time, a load's pause
// included.
extern "C" EMSCRIPTEN_KEEPALIVE const std::int32_t* fsprog_describe(const char* bytes, int size) {
  using namespace fsprog;
  std::set_new_handler(outOfMemory);
  static std::vector<std::int32_t> answer;
  LoadState state;
  Description description;
  // The buffer of the last answer is reused: most calls describe the same
  // file after a small edit.
  description.words.swap(answer);
  description.words.assign(kHeaderSize, 0);
  NoObserver none;
  BufferFileSystem files("", bytes, size < 0 ? 0 : static_cast<std::size_t>(size), none);
  std::unique_ptr<InputFile> file = files.openForReading("");
  const DescriptionResult result = describeDefinition(*file, state, description);
  std::vector<std::int32_t>& words = description.words;
  const Whole whole{state, result,
                    static_cast<std::int32_t>((words.size() - kHeaderSize) / kLineSize)};
  for (std::size_t i = 0; i < kHeaderSize; ++i) words[i] = kHeaderWords[i].value(whole);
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
  NullConsole quiet;
  NoObserver none;
  BufferFileSystem files("frames.txt", bytes, size < 0 ? 0 : static_cast<std::size_t>(size), none);
  // The foot switch answers to the ids the load looks it up by.
  DescriptionResult lookup;
  {
    class Nothing : public DescriptionSink {
     public:
      void line(const DescribedLine&) override {}
    } nothing;
    LoadState described;
    std::unique_ptr<InputFile> file = files.openForReading("frames.txt");
    lookup = describeDefinition(*file, described, nothing);
  }
  RecordingHid hid(lookup.lookupVendorId, lookup.lookupProductId);
  RunEnvironment environment{quiet, files, hid};
  LoadState state;
  const int code = runFsprog({argument("fsprog"), argument("frames.txt")}, environment, state);
  answer.assign(2 + (hid.frames.size() + 3) / 4, 0);
  answer[0] = code;
  answer[1] = static_cast<std::int32_t>(hid.frames.size());
  if (!hid.frames.empty()) std::memcpy(&answer[2], hid.frames.data(), hid.frames.size());
  return answer.data();
}
