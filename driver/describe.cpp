#include "driver/describe.h"

#include <array>

#include "driver/line_reader.h"

namespace fsprog {

bool describeDefinition(InputFile& file, LoadState& state, DescriptionSink& sink) {
  state.reset();
  // The analysis' bookkeeping tells repeats and refused macro steps; its
  // texts are not wanted here.
  state.analysisOnly = 1;
  NullConsole quiet;
  LineReader reader(file);
  if (!reader.start()) return false;
  DescribedLine described;
  LineReader::Line line;
  while (reader.next(line)) {
    countUp(described.number);
    described.overLong = line.overLong;
    std::array<std::uint8_t, 4> record{};
    int switchChanged = 0;
    interpretLine(state, quiet, line.text, record.data(), switchChanged, &described.meaning);
    if (described.meaning.kind != LineKind::Blank || described.overLong) sink.line(described);
  }
  return !reader.failed();
}

}  // namespace fsprog
