/*
 * LoadSender turns records into output frames and writes them through a ReportChannel, which opens
 * the device on the first write. sendRecord is called per record; sendClosingFrames then finishes
 * the load. groupOpen_ tracks whether a group still needs its end code.
 */
#include "device/protocol.h"

namespace fsprog {

int LoadSender::writeControl(std::uint8_t code, std::uint8_t second) {
  OutputFrame frame{};
  frame[1] = code;
  frame[2] = second;
  return channel_.writeFrame(frame, state_, console_);
}

int LoadSender::sendRecord(const OutputFrame& frame, int switchChanged) {
  // A group end is written only when the switch changed, a group is open and currentSwitch is
  // non-zero.
  if (switchChanged != 0 && groupOpen_ && state_.currentSwitch != 0) {
    int result = writeControl(kGroupEndCode);
    if (result != WriteOk) return result;
    groupOpen_ = false;
  }
  int result = channel_.writeFrame(frame, state_, console_);
  if (result != WriteOk) return result;
  // Bit 7 marks the PID record, which does not belong to a group.
  if ((frame[1] & kPidRecordCode) == 0) groupOpen_ = true;
  return WriteOk;
}

// Write results are ignored here, so every closing frame is attempted even after a failure.
void LoadSender::sendClosingFrames() {
  const bool defaultTable = state_.defaultTable != 0;
  if (defaultTable) {
    writeControl(kDefaultTableFirstCode);
    writeControl(kDefaultTableSecondCode);
  }
  if (state_.saveSettings != 0) {
    writeControl(kSaveCode, kSaveOperand);
    writeControl(0);
  }
  if (groupOpen_) {
    writeControl(kGroupEndCode);
    writeControl(0);
  }
  // The closing code depends on whether the default table was sent.
  writeControl(defaultTable ? kClosingDefaultTableCode : kClosingCode);
  writeControl(0);
  writeControl(0);
}

}  // namespace fsprog
