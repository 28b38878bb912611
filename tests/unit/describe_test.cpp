// The description of a definition file that the page reads: what each line
// is, and, as a property over many files, that its key records are those a
// load sends and its refusals and repeats those the analysis prints.
#include "driver/describe.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analysis_entries.h"
#include "driver/run.h"
#include "fakes.h"

namespace fsprog {
namespace {

using testing::FakeHid;
using testing::MemoryFile;
using testing::MemoryFileOptions;
using testing::MemoryFileSystem;

class Collect : public DescriptionSink {
 public:
  void line(const DescribedLine& line) override { lines.push_back(line); }
  std::vector<DescribedLine> lines;
};

// Describes `content`, read seven bytes at a time so that lines straddle reads.
std::vector<DescribedLine> describe(const std::string& content, LoadState& state,
                                    DescriptionResult* result = nullptr) {
  MemoryFile file(std::make_shared<const std::string>(content), MemoryFileOptions{7, -1, 0});
  Collect collect;
  const DescriptionResult described = describeDefinition(file, state, collect);
  EXPECT_TRUE(described.whole);
  if (result != nullptr) *result = described;
  return collect.lines;
}

std::wstring devicePath(std::int32_t vendor, std::int32_t product) {
  char path[64];
  std::snprintf(path, sizeof path, "hid#vid_%04x&pid_%04x", static_cast<unsigned>(vendor),
                static_cast<unsigned>(product));
  return {path, path + std::char_traits<char>::length(path)};
}

// Loads `content` with the whole program into a FakeHid that holds the
// device `described` says the load looks up, beside another one.
void load(const std::string& content, FakeHid& hid, const DescriptionResult& described) {
  MemoryFileSystem files;
  files.add("f.txt", content);
  hid.paths = {devicePath(0x2C7E, 0x3103),
               devicePath(described.lookupVendorId, described.lookupProductId)};
  StringConsole text;
  RunEnvironment environment{text, files, hid};
  LoadState loaded;
  runFsprog({{L"fsprog", "fsprog"}, {L"f.txt", "f.txt"}}, environment, loaded);
}

struct Row {
  const char* line;  // after "PID=3102\n" and "FS5 KEY STATE CODE=04\n"
  LineKind kind;
  LineProblem problem;
  std::int32_t value;
  std::int32_t switchNumber;
  SwitchMode mode;
  std::int32_t combination;
  std::int32_t commentAt;
};

const Row kRows[] = {
    {"; only a comment", LineKind::Blank, LineProblem::None, 0, 0, KeyState, 0, 0},
    {" \t ", LineKind::Blank, LineProblem::None, 0, 0, KeyState, 0, -1},
    {" PID=3103", LineKind::Ignored, LineProblem::NoKeyword, 0, 0, KeyState, 0, -1},  // blank first
    {"hello", LineKind::Ignored, LineProblem::NoKeyword, 0, 0, KeyState, 0, -1},
    {"PID 3103", LineKind::Ignored, LineProblem::NoEquals, 0, 0, KeyState, 0, -1},
    {"pid=3103 ; x", LineKind::Pid, LineProblem::None, 0x3103, 0, KeyState, 0, 9},
    {"VID=XYZ", LineKind::Vid, LineProblem::None, 0, 0, KeyState, 0, -1},  // no digits read 0
    {"FS9 KEY STATE CODE=04", LineKind::Ignored, LineProblem::OutOfRange, 0, 9, KeyState, 0, -1},
    {"AUX1 KEY STATE CODE=04", LineKind::Ignored, LineProblem::OutOfRange, 0, 1, KeyState, 0, -1},
    {"FS3 STATE KEY CODE=04", LineKind::Ignored, LineProblem::NoMode, 0, 3, KeyState, 0, -1},
    {"FS8 CODE=04 KEY STATE", LineKind::Ignored, LineProblem::NoCode, 0, 8, KeyState, 0, -1},
    {"FS1 KEY STATE CODE=04 PID", LineKind::Ignored, LineProblem::SpoiledByKeyword, 0, 0, KeyState,
     0, -1},
    {"NOSAVEX", LineKind::NoSave, LineProblem::None, 0, 0, KeyState, 0, -1},
    {"DEFAULT_TBL=1", LineKind::DefaultTable, LineProblem::None, 0, 0, KeyState, 0, -1},
    {"fs2 front edge code=mouse_l ctrl=1 ; was 06", LineKind::Key, LineProblem::None, 0xF1, 2,
     FrontEdge, 0x01, 35},
    {"AUX14 KEY MACRO CODE=WAIT_B SHIFT=3 ALT=2", LineKind::Key, LineProblem::None, 0xFE, 14, Macro,
     0x02, -1},
    {"FS KEY STATE CODE=1FF", LineKind::Key, LineProblem::None, 0x1FF, 0, KeyState, 0, -1},
};

TEST(Describe, WhatEachLineIs) {
  for (const Row& row : kRows) {
    LoadState state;
    const std::vector<DescribedLine> lines =
        describe(std::string("PID=3102\nFS5 KEY STATE CODE=04\n") + row.line + "\n", state);
    if (row.kind == LineKind::Blank) {
      ASSERT_EQ(lines.size(), 2U) << row.line;  // blank lines are left out
      continue;
    }
    ASSERT_EQ(lines.size(), 3U) << row.line;
    const DescribedLine& third = lines[2];
    EXPECT_EQ(third.number, 3) << row.line;
    EXPECT_EQ(third.meaning.kind, row.kind) << row.line;
    EXPECT_EQ(third.meaning.problem, row.problem) << row.line;
    EXPECT_EQ(third.meaning.value, row.value) << row.line;
    EXPECT_EQ(third.meaning.switchNumber, row.switchNumber) << row.line;
    EXPECT_EQ(third.meaning.mode, row.mode) << row.line;
    EXPECT_EQ(third.meaning.combination, row.combination) << row.line;
    EXPECT_EQ(third.meaning.commentAt, row.commentAt) << row.line;
    EXPECT_EQ(third.meaning.mouseWord, row.value == 0xF1) << row.line;
  }
}

TEST(Describe, MacroStepsRefusalsAndRepeats) {
  std::string file = "PID=3102\nFS1 KEY STATE CODE=04\n";
  for (int step = 1; step <= 10; ++step) file += "FS2 KEY MACRO CODE=04\n";
  file += "FS1 KEY STATE CODE=05\nFS1 KEY STATE CODE=0\nFS2 KEY MACRO CODE=06\n";
  LoadState state;
  const std::vector<DescribedLine> lines = describe(file, state);
  ASSERT_EQ(lines.size(), 15U);
  for (int step = 1; step <= 10; ++step) {
    const LineMeaning& meaning = lines[1 + step].meaning;
    EXPECT_EQ(meaning.macroStep, step);
    EXPECT_EQ(meaning.refused, step > 8) << step;  // a 3102 takes 8 steps
    EXPECT_FALSE(meaning.repeated) << step;
  }
  EXPECT_TRUE(lines[12].meaning.repeated);  // FS1 KEY STATE again
  EXPECT_TRUE(lines[13].meaning.repeated);  // code 0 counts as a repeat of the same mode
  EXPECT_TRUE(lines[14].meaning.repeated);  // a new macro for FS2, after FS1 came between
  EXPECT_EQ(lines[14].meaning.macroStep, 1);
  EXPECT_EQ(state.productId, 0x3102);
}

TEST(Describe, OverLongLinesAndReadErrors) {
  LoadState state;
  std::vector<DescribedLine> lines =
      describe(std::string(300, ' ') + "\nFS1 KEY STATE CODE=04\n", state);
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_TRUE(lines[0].overLong);  // blank, but the cut is worth telling
  EXPECT_EQ(lines[1].number, 2);

  MemoryFile failing(std::make_shared<const std::string>("FS1 KEY STATE CODE=04\nFS2 KEY"),
                     MemoryFileOptions{7, -1, 4});
  Collect collect;
  EXPECT_FALSE(describeDefinition(failing, state, collect).whole);
}

// A macro's end as the analysis prints it ("End of MACRO. Ignore after
// this."), and the steps after it, which the foot switch does not play.
TEST(Describe, MacroEndsAndStepsAfterTheEnd) {
  struct Expect {
    bool endsMacro;
    bool afterEnd;
    std::int32_t macroStep;
  };
  const std::string file =
      "FS1 KEY MACRO CODE=04\n"   // 1
      "FS1 KEY STATE CODE=0\n"    // 2 code 0 while FS1's steps are counted: ends the macro
      "FS1 KEY MACRO CODE=05\n"   // 3 step 2, after the end
      "FS1 KEY MACRO CODE=0\n"    // 4 after the end, and an end again
      "FS2 KEY STATE CODE=0\n"    // 5 a new switch: nothing to end
      "FS2 KEY MACRO CODE=0\n"    // 6 an end as its first step
      "FS2 KEY MACRO\n"           // 7 no CODE: no key line, the same switch
      "FS2 KEY MACRO CODE=06\n"   // 8 step 2, after the end
      "FS3 KEY MACRO\n"           // 9 no CODE, yet another switch: FS2's count starts anew
      "FS2 KEY MACRO CODE=07\n";  // 10 step 1 of a new macro
  const std::map<std::int32_t, Expect> expected{{1, {false, false, 1}}, {2, {true, false, 0}},
                                                {3, {false, true, 2}},  {4, {true, true, 3}},
                                                {5, {false, false, 0}}, {6, {true, false, 1}},
                                                {8, {false, true, 2}},  {10, {false, false, 1}}};
  LoadState state;
  for (const DescribedLine& line : describe(file, state)) {
    SCOPED_TRACE(line.number);
    const auto found = expected.find(line.number);
    if (found == expected.end()) {
      EXPECT_NE(line.meaning.kind, LineKind::Key);
      EXPECT_FALSE(line.afterEnd);
      continue;
    }
    EXPECT_EQ(line.meaning.kind, LineKind::Key);
    EXPECT_EQ(line.meaning.endsMacro, found->second.endsMacro);
    EXPECT_EQ(line.afterEnd, found->second.afterEnd);
    EXPECT_EQ(line.meaning.macroStep, found->second.macroStep);
  }
}

// Every description starts from a new run's state, whatever the state
// held before.
TEST(Describe, StartsFromANewRunsState) {
  LoadState state;
  describe("VID=1234\nPID=3103\nNOSAVE\nFS1 KEY MACRO CODE=04\n", state);
  EXPECT_EQ(state.vendorId, 0x1234);
  describe("FS2 KEY MACRO CODE=04\n", state);
  EXPECT_EQ(state.vendorId, kDefaultVendorId);
  EXPECT_EQ(state.productId, 0);
  EXPECT_EQ(state.saveSettings, 1);
  EXPECT_EQ(state.modeMasks[Macro], 1 << 2);
}

// Whether a load sends anything, and the ids it looks the device up by:
// those in force at its first record. Checked against a load of the file.
TEST(Describe, WhatALoadLooksUpAndWhetherItSends) {
  struct Case {
    const char* file;
    bool sends;
    std::int32_t vendor;
    std::int32_t product;
  };
  const Case kCases[] = {
      {"FS1 KEY STATE CODE=04\n", true, kDefaultVendorId, 0},  // the built-in vendor, no model
      {"VID=1234\nPID=3103\nFS1 KEY STATE CODE=04\nVID=99\n", true, 0x1234, 0x3103},
      // The PID record goes out first: a VID line after it comes too late.
      {"PID=3102\nVID=1234\nFS1 KEY STATE CODE=04\n", true, kDefaultVendorId, 0x3102},
      // PID=0 sends no record; the key line does, with the ids as they are then.
      {"VID=1234\nPID=0\nFS1 KEY STATE CODE=0\nPID=3102\n", true, 0x1234, 0},
      // Nothing that yields a record: no device is looked for.
      {"PID=0\nVID=1234\nNOSAVE\nDEFAULT_TBL\nFS1 KEY STATE\nFS9 KEY STATE CODE=04\n", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    LoadState state;
    DescriptionResult result;
    describe(c.file, state, &result);
    EXPECT_EQ(result.sends, c.sends);
    EXPECT_EQ(result.lookupVendorId, c.vendor);
    EXPECT_EQ(result.lookupProductId, c.product);
    FakeHid hid;
    load(c.file, hid, result);
    EXPECT_EQ(hid.count("enumerate"), c.sends ? 1 : 0);
    EXPECT_EQ(hid.count("open " + FakeHid::narrow(devicePath(c.vendor, c.product))),
              c.sends ? 1 : 0);
    EXPECT_EQ(hid.frames.empty(), !c.sends);
  }
}

// ---- The property ------------------------------------------------------------

bool isKeyFrame(const OutputFrame& frame) { return frame[1] >= 0x10 && frame[1] <= 0x4E; }

std::string recordText(int byte1, int code, int combination) {
  char text[32];
  std::snprintf(text, sizeof text, "00 %02X %02X %02X", byte1, code & 0xFF, combination);
  return text;
}

// Checks the description of `content` against a load and an analysis of the
// same file by the whole program: every line the analysis prints something
// for, field by field; the key records, in order, against the key frames of
// the load; and the device the load opens, if it opens one.
void checkAgainstRuns(const std::string& name, const std::string& content) {
  SCOPED_TRACE(name);
  LoadState described;
  DescriptionResult result;
  const std::vector<DescribedLine> lines = describe(content, described, &result);

  std::vector<std::string> records;
  for (const DescribedLine& line : lines) {
    const LineMeaning& m = line.meaning;
    if (m.kind == LineKind::Key) {
      records.push_back(recordText(m.mode * 16 + m.switchNumber, m.value, m.combination));
    }
  }
  FakeHid hid;
  load(content, hid, result);
  std::vector<std::string> sent;
  for (const OutputFrame& frame : hid.frames) {
    // The closing sequence has no key frames; the record phase's key frames
    // are the records.
    if (isKeyFrame(frame)) sent.push_back(recordText(frame[1], frame[2], frame[3]));
  }
  EXPECT_EQ(records, sent);
  EXPECT_EQ(hid.count("enumerate"), result.sends ? 1 : 0);
  const std::string device =
      FakeHid::narrow(devicePath(result.lookupVendorId, result.lookupProductId));
  EXPECT_EQ(hid.count("open " + device), result.sends ? 1 : 0) << device;
  EXPECT_EQ(hid.frames.empty(), !result.sends);

  MemoryFileSystem files;
  files.add("f.txt", content);
  StringConsole analysisText;
  FakeHid unused;
  RunEnvironment analysisEnvironment{analysisText, files, unused};
  LoadState analysed;
  runFsprog({{L"fsprog", "fsprog"}, {L"f.txt", "f.txt"}, {L"/t", "/t"}}, analysisEnvironment,
            analysed);
  EXPECT_EQ(support::descriptionMismatch(lines, analysisText.text), "");
  EXPECT_EQ(described.productId, analysed.productId);
  EXPECT_EQ(described.vendorId, analysed.vendorId);
  EXPECT_EQ(described.saveSettings, analysed.saveSettings);
  EXPECT_EQ(described.defaultTable, analysed.defaultTable);
  EXPECT_EQ(described.keysDefined, analysed.keysDefined);
}

std::string readWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(DescribeProperty, GoldenCasesAndTheExample) {
  const std::filesystem::path source(FSPROG_SOURCE_DIR);
  std::vector<std::filesystem::path> files{source / "examples/TolvarCode.txt",
                                           source / "tests/kernel/five-lines.txt"};
  for (const auto& entry : std::filesystem::directory_iterator(source / "tests/cases")) {
    if (entry.path().extension() == ".txt") files.push_back(entry.path());
  }
  ASSERT_GE(files.size(), 8U);
  for (const auto& file : files) checkAgainstRuns(file.filename().string(), readWhole(file));
}

// Random files made of the language's own pieces, so that most lines mean
// something: header lines, key lines with their words shuffled or cut,
// comments, blanks, case changes and stray bytes.
std::string randomFile(std::mt19937& random) {
  static const char* const kStarts[] = {
      "PID=3101",    "PID=3102", "PID=3103", "PID=0", "PID 3102", "VID=2C7E", "VID=12", "NOSAVE",
      "DEFAULT_TBL", ";",        " FS1",     "FS",    "AUX",      "fs",       "aux",    "junk"};
  static const char* const kSwitches[] = {"0",  "1",  "2",  "4",  "8", "9",
                                          "-1", " 3", "10", "14", "15"};
  // Runs of lines for one switch: macros long enough to pass a model's
  // limit, their ends (code 0, in any mode) and steps after an end.
  static const char* const kRunLines[] = {"FS4 KEY MACRO CODE=05", "FS4 KEY MACRO CODE=05",
                                          "FS4 KEY MACRO CODE=05", "FS4 KEY MACRO CODE=0",
                                          "FS4 KEY STATE CODE=0",  "FS4 KEY MACRO"};
  static const char* const kModes[] = {" KEY STATE", " FRONT EDGE", " REAR EDGE",  " KEY MACRO",
                                       " key macro", " STATE KEY",  " KEY  MACRO", ""};
  static const char* const kFields[] = {
      " CODE=04",     " CODE=0", " CODE=1FF",     " CODE=-1", " CODE=MOUSE_L", " CODE=WAIT_A",
      " CODE=wait_b", " CTRL=1", " SHIFT=1",      " ALT=3",   " START=2",      " START=1",
      " ; CODE=05",   " PID",    " CODE =\t0x2C", "\r",       "\x01"};
  auto pick = [&random](const auto& table) {
    return table[std::uniform_int_distribution<std::size_t>(0, std::size(table) - 1)(random)];
  };
  std::string file;
  const int lineCount = std::uniform_int_distribution<int>(0, 60)(random);
  for (int n = 0; n < lineCount; ++n) {
    const int shape = std::uniform_int_distribution<int>(0, 9)(random);
    if (shape == 0) {
      file += pick(kStarts);
    } else if (shape <= 5 && n > 0) {
      file += pick(kRunLines);
    } else {
      file += std::uniform_int_distribution<int>(0, 1)(random) == 0 ? "FS" : "AUX";
      file += pick(kSwitches);
      file += pick(kModes);
    }
    if (shape != 0) {
      const int fields = std::uniform_int_distribution<int>(0, 4)(random);
      for (int f = 0; f < fields; ++f) file += pick(kFields);
    }
    file += std::uniform_int_distribution<int>(0, 7)(random) == 0 ? "\r\n" : "\n";
  }
  return file;
}

TEST(DescribeProperty, RandomFiles) {
  std::mt19937 random(20261213);
  for (int round = 0; round < 400; ++round) {
    checkAgainstRuns("random file " + std::to_string(round), randomFile(random));
  }
}

}  // namespace
}  // namespace fsprog
