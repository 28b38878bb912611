// The run driver from the command line to the exit code, with the file
// system and the HID platform faked.
#include "driver/run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes.h"

namespace fsprog {
namespace {

using testing::FakeHid;
using testing::hex;
using testing::MemoryFileOptions;
using testing::MemoryFileSystem;
using Strings = std::vector<std::string>;

const std::wstring kSettings = L"\\\\?\\hid#vid_2c7e&pid_3102&mi_01#{4d1e55b2}";

const char* const kUsageScreen =
    "Usage : fsprog [FileName] [/t]\n"
    "        FileName : Key code definition file (Default TolvarCode.txt)\n"
    "        /t       : Only the analysis result of the definition file is displayed.\n"
    " Ver. 3.00\n"
    "\n";

class RunTest : public ::testing::Test {
 protected:
  int run(const std::vector<std::string>& args) {
    std::vector<CommandArgument> arguments{{L"fsprog", "fsprog"}};
    for (const std::string& arg : args) {
      arguments.push_back({std::wstring(arg.begin(), arg.end()), arg});
    }
    RunEnvironment environment{console, files, hid};
    return runFsprog(arguments, environment, state);
  }

  // A file read seven bytes at a time, so that lines straddle the reads;
  // failAtRead > 0 makes that read and every later one fail.
  void addFile(const std::string& name, std::string content, int failAtRead = 0) {
    files.add(name, std::move(content), MemoryFileOptions{7, -1, failAtRead});
  }

  LoadState state;
  StringConsole console;
  MemoryFileSystem files;
  FakeHid hid;
};

TEST_F(RunTest, CommandLine) {
  addFile("TolvarCode.txt", "");
  addFile("a.txt", "");
  addFile("-t", "");
  struct Case {
    Strings args;
    int exitCode;
    const char* opened;  // "" when no file is opened
    int analysisOnly;
  };
  const Case cases[] = {
      {{}, 0, "TolvarCode.txt", 0},
      {{"/t"}, 0, "TolvarCode.txt", 1},
      {{"/T"}, 0, "TolvarCode.txt", 1},
      {{"/t", "a.txt"}, 0, "a.txt", 1},
      {{"a.txt", "b.txt", "/t"}, 0, "a.txt", 1},  // the second name is ignored
      {{"-t"}, 0, "-t", 0},                       // looks like an option, is a name
      {{"/help"}, 100, "/help", 0},
      {{"/t1"}, 100, "/t1", 0},
      {{"/h"}, kExitUsage, "", 0},
      {{"/H"}, kExitUsage, "", 0},
      {{"/?"}, kExitUsage, "", 0},
      {{"missing.txt", "/h"}, kExitUsage, "", 0},  // the file is never opened
      {{"/t", "/?", "a.txt"}, kExitUsage, "", 1},  // no analysis
  };
  for (const Case& c : cases) {
    files.opened.clear();
    console.text.clear();
    EXPECT_EQ(run(c.args), c.exitCode) << ::testing::PrintToString(c.args);
    EXPECT_EQ(files.opened, *c.opened ? Strings{c.opened} : Strings{})
        << ::testing::PrintToString(c.args);
    EXPECT_EQ(state.analysisOnly, c.analysisOnly) << ::testing::PrintToString(c.args);
  }
}

TEST_F(RunTest, UsageScreenListsTheFootSwitch) {
  hid.paths = {kSettings};
  EXPECT_EQ(run({"/h"}), kExitUsage);
  EXPECT_EQ(console.text, std::string(kUsageScreen) + "Korvane PID=3102 is Connected\n");
  EXPECT_TRUE(hid.frames.empty());
  // The listing looks for the built-in vendor; nothing is read from a file.
  FakeHid none;
  StringConsole out;
  RunEnvironment environment{out, files, none};
  LoadState fresh;
  runFsprog({{L"fsprog", "fsprog"}, {L"/?", "/?"}}, environment, fresh);
  EXPECT_EQ(out.text, std::string(kUsageScreen) + "Korvane not found !\n");
}

TEST_F(RunTest, FileThatCannotBeOpened) {
  addFile("dir", "x", 1);  // like a directory on Linux: opens, cannot be read
  const Strings argLists[] = {{"missing.txt"}, {"missing.txt", "/t"}, {"dir", "/t"}};
  for (const Strings& args : argLists) {
    console.text.clear();
    EXPECT_EQ(run(args), 100);
    EXPECT_EQ(console.text, "Can not Open " + args[0] + "\n");
  }
  console.text.clear();
  EXPECT_EQ(run({}), 100);
  EXPECT_EQ(console.text, "Can not Open TolvarCode.txt\n");
  EXPECT_TRUE(hid.calls.empty());
}

TEST_F(RunTest, AReadErrorPartWayEndsTheRunWithoutClosingTheLoad) {
  // Read seven bytes at a time: read 2 completes line 1, read 5 line 2,
  // read 9 line 3, and read 10 would find the end of the file.
  const std::string file = "PID=3102\nFS1 KEY STATE CODE=04\nFS2 KEY STATE CODE=05 SHIFT=1\n";
  const std::string fs1 = "FS 1  Key State                Code= 0x04 ,Combination=0 \n";
  const std::string fs2 = "FS 2  Key State                Code= 0x05 ,Combination=2 \n";
  struct Case {
    int failAtRead;
    bool analysis;
    std::string output;
    Strings frames;  // what reached the device: never a closing frame
  };
  const std::string pid = "00 80 00 00 00 00 00 00";
  const std::string key1 = "00 11 04 00 00 00 00 00";
  const std::string groupEnd = "00 8E 00 00 00 00 00 00";
  const std::string key2 = "00 12 05 02 00 00 00 00";
  const Case cases[] = {
      // The line being read when the error comes is not interpreted.
      {2, true, "Can not Read f.txt\n", {}},
      {5, true, "PID=0x3102\nCan not Read f.txt\n", {}},
      {9, true, "PID=0x3102\n" + fs1 + "Can not Read f.txt\n", {}},
      // Every line was whole, but the file's end was never seen.
      {10, true, "PID=0x3102\n" + fs1 + fs2 + "Can not Read f.txt\n", {}},
      {2, false, "Can not Read f.txt\n\nLOAD ERROR\n", {}},
      {6, false, "Can not Read f.txt\n\nLOAD ERROR\n", {pid, key1}},
      {9, false, "Can not Read f.txt\n\nLOAD ERROR\n", {pid, key1}},  // not FS2 without SHIFT
      {10, false, "Can not Read f.txt\n\nLOAD ERROR\n", {pid, key1, groupEnd, key2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.failAtRead) + (c.analysis ? " /t" : " load"));
    FakeHid fake;
    fake.paths = {kSettings};
    MemoryFileSystem fakeFiles;
    fakeFiles.add("f.txt", file, MemoryFileOptions{7, -1, c.failAtRead});
    StringConsole out;
    RunEnvironment environment{out, fakeFiles, fake};
    std::vector<CommandArgument> arguments{{L"fsprog", "fsprog"}, {L"f.txt", "f.txt"}};
    if (c.analysis) arguments.push_back({L"/t", "/t"});
    EXPECT_EQ(runFsprog(arguments, environment, state), 100);
    EXPECT_EQ(out.text, c.output);
    EXPECT_EQ(hex(fake.frames), c.frames);
    EXPECT_EQ(fake.openHandles, 0);
    if (!c.frames.empty()) {
      EXPECT_EQ(fake.calls.back(), "close");
    }
    EXPECT_EQ(fakeFiles.reads, c.failAtRead);  // no read after the failed one
  }
}

TEST_F(RunTest, AnalysisSummaries) {
  struct Case {
    const char* file;
    const char* summary;
  };
  const Case cases[] = {
      {"", "Key code was not found.\nPID was not found.\n\n"},
      {"PID=3102\nFS1 KEY STATE CODE=04\n", "\n"},
      {"PID=3102\nDEFAULT_TBL\n", "Saved to the DEFAULT settings.\n\n"},
      {"FS1 KEY STATE CODE=04\nDEFAULT_TBL\n",
       "Saved to the DEFAULT settings.(All the settings are ignored)\nPID was not found.\n\n"},
      {"PID=3102\nPID=0\n", "Key code was not found.\nPID was not found.\n\n"},
  };
  for (const Case& c : cases) {
    addFile("f.txt", c.file);
    console.text.clear();
    EXPECT_EQ(run({"f.txt", "/t"}), 0);
    const std::string summary = c.summary;
    ASSERT_GE(console.text.size(), summary.size());
    EXPECT_EQ(console.text.substr(console.text.size() - summary.size()), summary) << c.file;
  }
  EXPECT_TRUE(hid.calls.empty());  // analysis never looks for the device
}

TEST_F(RunTest, OverLongLinesAreCutAndReported) {
  addFile("f.txt", "PID=3102\n" + std::string(300, ' ') + "\nFS1 KEY STATE CODE=04" +
                       std::string(240, ' ') + "CTRL=1\n");
  EXPECT_EQ(run({"f.txt", "/t"}), 0);
  EXPECT_EQ(console.text,
            "PID=0x3102\n"
            "Line 2 is longer than 255 characters; the rest of it is ignored.\n"
            "Line 3 is longer than 255 characters; the rest of it is ignored.\n"
            "FS 1  Key State                Code= 0x04 ,Combination=0 \n"
            "\n");
}

// A console that notes each over-long line notice among the platform's calls.
class NoticeRecordingConsole : public StringConsole {
 public:
  explicit NoticeRecordingConsole(Strings& calls) : calls_(calls) {}
  void write(std::string_view bytes) override {
    if (bytes.find("is longer than 255 characters") != std::string_view::npos) {
      calls_.push_back("notice");
    }
    StringConsole::write(bytes);
  }

 private:
  Strings& calls_;
};

TEST_F(RunTest, OverLongLinesAreReportedInALoadBeforeTheirFrame) {
  // Line 3 loses its CODE field to the cut and is refused; line 4 loses its
  // SHIFT field and goes out without it. Either way the user is told, before
  // anything is sent for the line.
  addFile("f.txt", "PID=3102\nFS1 KEY STATE CODE=04\nFS1 KEY STATE" + std::string(240, ' ') +
                       "CODE=1E\nFS2 KEY STATE CODE=1F" + std::string(240, ' ') + "SHIFT=1\n");
  hid.paths = {kSettings};
  NoticeRecordingConsole out(hid.calls);
  RunEnvironment environment{out, files, hid};
  EXPECT_EQ(runFsprog({{L"fsprog", "fsprog"}, {L"f.txt", "f.txt"}}, environment, state), 0);
  EXPECT_EQ(out.text,
            "Line 3 is longer than 255 characters; the rest of it is ignored.\n"
            "Line 4 is longer than 255 characters; the rest of it is ignored.\n"
            "\nLOAD END\n");
  Strings writesAndNotices;
  for (const std::string& call : hid.calls) {
    if (call == "write" || call == "notice") writesAndNotices.push_back(call);
  }
  writesAndNotices.resize(6);
  EXPECT_EQ(writesAndNotices, (Strings{"write",     // PID frame
                                       "write",     // FS1 CODE=04
                                       "notice",    // line 3, refused: no frame
                                       "notice",    // line 4, then
                                       "write",     //   the group end
                                       "write"}));  //   and its key frame
  EXPECT_EQ(hex(hid.frames[3]), "00 12 1F 00 00 00 00 00");
}

TEST_F(RunTest, LoadSendsTheWholeSequence) {
  addFile("f.txt",
          "; pedals\r\nPID=3102\r\nFS1 KEY STATE CODE=04\r\nFS1 FRONT EDGE CODE=05\r\n"
          "FS2 KEY STATE CODE=06");
  hid.paths = {kSettings};
  EXPECT_EQ(run({"f.txt"}), 0);
  EXPECT_EQ(console.text, "\nLOAD END\n");
  EXPECT_EQ(
      hex(hid.frames),
      (Strings{"00 80 00 00 00 00 00 00", "00 11 04 00 00 00 00 00", "00 21 05 00 00 00 00 00",
               "00 8E 00 00 00 00 00 00", "00 12 06 00 00 00 00 00", "00 EE 8E 00 00 00 00 00",
               "00 00 00 00 00 00 00 00", "00 8E 00 00 00 00 00 00", "00 00 00 00 00 00 00 00",
               "00 8C 00 00 00 00 00 00", "00 00 00 00 00 00 00 00", "00 00 00 00 00 00 00 00"}));
  EXPECT_EQ(hid.calls.back(), "close");
  EXPECT_EQ(hid.openHandles, 0);
}

TEST_F(RunTest, LoadWithoutRecordsNeverLooksForTheDevice) {
  addFile("f.txt", "; nothing\nVID=2C7E\nNOSAVE\nFS9 KEY STATE CODE=1\n");
  EXPECT_EQ(run({"f.txt"}), 0);
  EXPECT_EQ(console.text, "\nLOAD END\n");
  EXPECT_TRUE(hid.calls.empty());
}

TEST_F(RunTest, LoadFailures) {
  struct Case {
    const char* what;
    const char* file;
    bool present;
    bool openFails;
    int failWrite;
    int shortWrite;
    int exitCode;
    const char* output;
    std::size_t framesWritten;
  };
  const char* const file = "PID=3102\nFS1 KEY STATE CODE=04\nFS2 KEY STATE CODE=05\n";
  const Case cases[] = {
      {"absent", file, false, false, 0, 0, 11, "Device not found !\n\nOPEN ERROR\n", 0},
      {"not openable", file, true, true, 0, 0, 10, "\nOPEN ERROR\n", 0},
      {"write fails", file, true, false, 3, 0, 2, "\nLOAD ERROR\n", 3},
      {"short write", file, true, false, 0, 2, 1, "\nLOAD ERROR\n", 2},
      // Key lines before the PID line look for product id 0.
      {"keys first", "FS1 KEY STATE CODE=04\nPID=3102\n", true, false, 0, 0, 11,
       "Device not found !\n\nOPEN ERROR\n", 0},
      // Failures among the closing frames are not examined.
      {"closing fails", file, true, false, 7, 0, 0, "\nLOAD END\n", 11},
  };
  for (const Case& c : cases) {
    FakeHid fake;
    if (c.present) fake.paths = {kSettings};
    if (c.openFails) fake.openFails = {kSettings};
    fake.failWriteNumber = c.failWrite;
    fake.shortWriteNumber = c.shortWrite;
    addFile("f.txt", c.file);
    StringConsole out;
    RunEnvironment environment{out, files, fake};
    EXPECT_EQ(runFsprog({{L"fsprog", "fsprog"}, {L"f.txt", "f.txt"}}, environment, state),
              c.exitCode)
        << c.what;
    EXPECT_EQ(out.text, c.output) << c.what;
    EXPECT_EQ(fake.frames.size(), c.framesWritten) << c.what;
    EXPECT_EQ(fake.openHandles, 0) << c.what;  // every opened handle is closed
  }
}

TEST_F(RunTest, StateAfterARun) {
  addFile("f.txt", "PID=3102\nFS1 KEY MACRO CODE=04\nNOSAVE\n");
  run({"f.txt", "/t"});
  EXPECT_EQ(state.keysDefined, 1);
  EXPECT_EQ(state.macroStep, 1);
  EXPECT_EQ(state.saveSettings, 0);
  hid.paths = {kSettings};
  run({"f.txt"});
  EXPECT_EQ(state.keysDefined, 0);
  EXPECT_EQ(state.macroStep, 0);
  EXPECT_EQ(state.modeMasks, (std::array<std::int32_t, 5>{}));
}

}  // namespace
}  // namespace fsprog
