#pragma once
// "measure_mix" and "measure_audio" (SoundMeasureTools.cpp). Main thread.

#include "Agent/Executor/Tools/ToolBodies.h"

#include <QString>

namespace SoundMeasureTools {

void registerTools(ToolBodies::Table& table);  // "measure_mix", "measure_audio"

// "SNR <snr> dB." from 15 dB up; below it the room-noise warning follows
// the number instead of the full stop.
QString snrNote(double snrDb);

}  // namespace SoundMeasureTools
