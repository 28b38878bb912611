#include "driver/describe.h"

#include <array>

#include "driver/line_reader.h"

namespace fsprog {

DescriptionResult describeDefinition(InputFile& file, LoadState& state, DescriptionSink& sink) {
  // A new run's state: reset() alone keeps the vendor id of an earlier file.
  state = LoadState{};
  // The analysis' bookkeeping tells repeats, refused macro steps and a
  // macro's end; its texts are not wanted here.
  state.analysisOnly = 1;
  NullConsole quiet;
  DescriptionResult result;
  LineReader reader(file);
  if (!reader.start()) return result;
  DescribedLine described;
  LineReader::Line line;
  // The current switch's macro has had its end step: its step count, which
  // the interpreter restarts with every switch change, holds steps past it.
  bool macroEnded = false;
  while (reader.next(line)) {
    countUp(described.number);
    described.overLong = line.overLong;
    std::array<std::uint8_t, 4> record{};
    int switchChanged = 0;
    LineMeaning& meaning = described.meaning;
    const int yielded =
        interpretLine(state, quiet, line.text, record.data(), switchChanged, &meaning);
    // A load sends the records the analysis yields, and the macro steps the
    // analysis refuses; these come after the PID line that names the model,
    // itself a record, so the first record is one the analysis yields too.
    if (yielded == 1 && !result.sends) {
      result.sends = true;
      result.lookupVendorId = state.vendorId;
      result.lookupProductId = state.productId;
    }
    if (switchChanged != 0) macroEnded = false;
    described.afterEnd = macroEnded && meaning.kind == LineKind::Key && meaning.mode == Macro;
    if (meaning.endsMacro) macroEnded = true;
    if (meaning.kind != LineKind::Blank || described.overLong) sink.line(described);
  }
  result.whole = !reader.failed();
  return result;
}

}  // namespace fsprog
