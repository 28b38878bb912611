/*
 * Carries one run from the command line to an exit code. It reads options, opens the definition
 * file through a LineReader and feeds each line to interpretLine. In analysis mode it ends with a
 * summary; otherwise it hands each record to a LoadSender and then sends the closing frames. One
 * LoadState, reset first, is shared by the interpreter, the sender and the summary.
 */
#include "driver/run.h"

#include <memory>

#include "definition/interpreter.h"
#include "device/channel.h"
#include "device/discovery.h"
#include "device/protocol.h"
#include "driver/line_reader.h"

namespace fsprog {
namespace {

void printUsage(const std::vector<CommandArgument>& arguments, RunEnvironment& environment,
                const LoadState& state) {
  Console& console = environment.console;
  const wchar_t* invocation = arguments.empty() ? L"" : arguments[0].text.c_str();
  printWide(console, L"Usage : %ls [FileName] [/t]\n", invocation);
  printNarrow(console, "        FileName : Key code definition file (Default TolvarCode.txt)\n");
  printNarrow(console,
              "        /t       : Only the analysis result of the definition file is "
              "displayed.\n");
  printWide(console, L" Ver. %ls\n", kVersionText);
  printNarrow(console, "\n");
  listDevices(state, console, environment.hid);
}

void printSummary(Console& console, const LoadState& state) {
  // Keys defined alongside DEFAULT_TBL get the "ignored" notice, since the default table wins;
  // "Key code was not found" is printed only when no default table was chosen either.
  if (state.keysDefined != 0 && state.defaultTable != 0) {
    printNarrow(console, "Saved to the DEFAULT settings.(All the settings are ignored)\n");
  } else if (state.defaultTable != 0) {
    printNarrow(console, "Saved to the DEFAULT settings.\n");
  } else if (state.keysDefined == 0) {
    printNarrow(console, "Key code was not found.\n");
  }
  if (state.productId == 0) printNarrow(console, "PID was not found.\n");
  printNarrow(console, "\n");
}

}  // namespace

int runFsprog(const std::vector<CommandArgument>& arguments, RunEnvironment& environment,
              LoadState& state) {
  Console& console = environment.console;
  state.reset();

  std::string fileName = kDefaultFileName;
  bool fileNamed = false;
  // Index 0 is the invocation. Only the first non-option argument names the file, and later ones
  // are dropped; /h ends the run at once, even after /t. For example, "fsprog a.txt b.txt /t"
  // analyses a.txt.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::wstring& text = arguments[i].text;
    if (text == L"/T" || text == L"/t") {
      state.analysisOnly = 1;
    } else if (text == L"/H" || text == L"/h" || text == L"/?") {
      printUsage(arguments, environment, state);
      return kExitUsage;
    } else if (!fileNamed) {
      fileName = arguments[i].fileName;
      fileNamed = true;
    }
  }

  std::unique_ptr<InputFile> file = environment.files.openForReading(fileName);
  std::unique_ptr<LineReader> reader;
  if (file != nullptr) {
    reader = std::make_unique<LineReader>(*file);
    // A file that opens but fails its first read, such as a directory, is reported like one that
    // would not open.
    if (!reader->start()) file.reset();
  }
  if (file == nullptr) {
    printNarrow(console, "Can not Open %s\n", fileName.c_str());
    return kExitCannotOpen;
  }

  LoadSender sender(state, console, environment.hid);
  int result = WriteOk;
  std::int32_t lineNumber = 0;
  LineReader::Line line;
  while (reader->next(line)) {
    countUp(lineNumber);
    // Said in both modes, before the line's frame goes out: a load must not
    // store a cut line silently.
    if (line.overLong) {
      printNarrow(console, "Line %d is longer than 255 characters; the rest of it is ignored.\n",
                  lineNumber);
    }
    OutputFrame frame{};
    int switchChanged = 0;
    // Analysis mode only interprets and prints; a load sends each line that yields a record and
    // stops at the first write that does not return WriteOk.
    if (interpretLine(state, console, line.text, frame.data(), switchChanged) != 0 &&
        state.analysisOnly == 0) {
      result = sender.sendRecord(frame, switchChanged);
      if (result != WriteOk) break;
    }
  }
  // Taken before the reader is destroyed; the reader goes first because it holds a reference to
  // the file.
  const bool readFailed = reader->failed();
  reader.reset();
  file.reset();

  if (readFailed) {
    // Part of the file was never read: no summary, and no closing sequence,
    // so the foot switch does not save a torn configuration.
    printNarrow(console, "Can not Read %s\n", fileName.c_str());
    if (state.analysisOnly != 0) return kExitCannotRead;
    sender.closeChannel();
    printWide(console, L"\nLOAD ERROR\n");
    return kExitCannotRead;
  }

  if (state.analysisOnly != 0) {
    printSummary(console, state);
    return 0;
  }

  // The closing sequence is what makes the device save, so it goes out only after every record was
  // written.
  if (sender.channelOpen() && result == WriteOk) sender.sendClosingFrames();
  sender.closeChannel();
  // Results at or above OpenFailed mean the device was never reached; the result itself becomes
  // the exit code.
  if (result >= OpenFailed) {
    printWide(console, L"\nOPEN ERROR\n");
  } else if (result != WriteOk) {
    printWide(console, L"\nLOAD ERROR\n");
  } else {
    printWide(console, L"\nLOAD END\n");
  }
  return result;
}

}  // namespace fsprog
