#pragma once
// A clip's primary grade drawn onto one frame. The correction half (camera
// log input, exposure and white balance in linear light) makes the footage
// right; the look half (lift and gain, gamma, colour wheels, the film-print
// cube for positive contrast and saturation, colour controls for negative
// ones, and the LUT) styles it; skin protection blends the look back out
// where the skin key (within people, when a person matte is given) finds
// skin. Steps with neutral values are left out; a grade with nothing to do
// leaves the frame untouched.
//
// White balance: a Bradford adaptation in linear light from the Planckian
// white at 6500 + 27 × temperature kelvin to the one at 6500 kelvin moved
// 0.4 × tint / 3000 along its isotherm toward magenta. An approximation of
// a photographic white balance, not a published formula.
//
// Thread contract: any thread; reads only its arguments and the
// process-wide cube caches (each with its own lock).

#include "Engine/Model/GradeSettings.h"
#include "Platform/Image/FloatImage.h"

#include <QList>

#include <array>
#include <memory>
#include <vector>

namespace ColorGrade {

// Whether the grade leaves every frame as it is (skin protection alone
// does nothing).
bool isNoOp(const GradeSettings& grade);

// Blur and dilation sizes in pixels for a frame `height` lines high: the
// skin source blur (1.5 at 1080), the person dilation (6) and the matte
// blur (3). A blur of 0.5 pixel or less is skipped.
struct SkinRadii {
  double source = 0;
  double dilation = 0;
  double matte = 0;
};
SkinRadii skinRadii(int height);

// What apply() did, for callers that measure it.
struct Steps {
  bool lookRan = false;  // a look step changed the picture
  bool skinProtected = false;
};

// Grades `image` in place. `personMatte`, when given, is a grey plane of the
// image's size (1 = person) limiting skin protection to people.
Steps apply(const GradeSettings& grade, Pixels::FloatImage& image,
            const std::vector<float>* personMatte = nullptr);

// The white-balance matrix on linear sRGB for a temperature and tint.
std::array<double, 9> whiteBalance(double temperature, double tint);

}  // namespace ColorGrade

namespace FilmPrintCube {

struct Cube {
  int size = 33;
  QList<float> data;
};

inline constexpr int kMaxEntries = 24;  // a cache over this is emptied before a store

// Contrast and density (each limited below at 0 by the caller) quantised
// to steps of 5; built once per pair under the cache's lock.
std::shared_ptr<const Cube> cube(double contrast, double density);
Cube build(double contrast, double density);
// The film curve of one channel after the contrast stretch.
double curve(double x);
int count();
void clear();

}  // namespace FilmPrintCube
