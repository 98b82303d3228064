#include "Agent/Tools/GradeInputFields.h"

namespace GradeInput {

const QList<Field>& fields() {
  static const QList<Field> rows = [] {
    const char* table[][3] = {
        {"exposure", "number", "True stops (linear light), -4..4; ±1 halves/doubles"},
        {"contrast", "number",
         "-100..100 (positive runs through a filmic S-curve with toe and shoulder)"},
        {"saturation", "number",
         "-100..100 (positive is subtractive: colour thickens and darkens like dye, never neon)"},
        {"temperature", "number", "-100..100, positive is warmer"},
        {"tint", "number", "-100..100, positive is magenta"},
        {"lift", "number", "Shadows brightness, -100..100"},
        {"gamma", "number", "Mids brightness, -100..100"},
        {"gain", "number", "Highlights brightness, -100..100"},
        {"shadowsHex", "string",
         "Colour wheel: push the SHADOWS toward this colour (e.g. #1E6F7A teal). Empty string "
         "clears. Brightness is untouched — only the cast moves."},
        {"shadowsAmount", "number",
         "0..100 strength of the shadows push (default 25; 15-30 is a look, 40+ is stylised)"},
        {"midtonesHex", "string",
         "Colour wheel: push the MIDTONES toward this colour. Use sparingly — mids carry skin."},
        {"midtonesAmount", "number", "0..100 (default 25)"},
        {"highlightsHex", "string",
         "Colour wheel: push the HIGHLIGHTS toward this colour (e.g. #F2B77A warm)."},
        {"highlightsAmount", "number", "0..100 (default 25)"},
        {"resetWheels", "boolean", "true clears all three wheels"},
        {"skinProtect", "number",
         "0..100: shield skin from the look stages (saturation, wheels, contrast, LUT) while it "
         "still takes exposure and white balance. Default on people is 60-80."},
        {"lutName", "string", "LUT name from list_luts, empty string to clear"},
        {"lutMix", "number", "0..100"},
        {"input", "string",
         "Camera log the footage was SHOT in, undone before everything else: vlog (Panasonic), "
         "slog3 (Sony), clog3 (Canon), logC3/logC4 (ARRI), nlog (Nikon), dlog (DJI). Empty/rec709 "
         "= as shot. Run detect_cameras first; never put a Rec.709 LUT on unconverted log."},
    };
    QList<Field> out;
    for (const auto& row : table)
      out.append({QString::fromUtf8(row[0]), QString::fromUtf8(row[1]), QString::fromUtf8(row[2])});
    return out;
  }();
  return rows;
}

}  // namespace GradeInput
