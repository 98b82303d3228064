#pragma once
// The segmenter the matte cache draws its mattes with: one upright frame in,
// the grey matte of the requested subject out. A port, so the cache can be
// driven by a stand-in; by default the on-device segmenter
// (Platform/Vision/SubjectSegmenter).
//
// A matte is Format_Grayscale8 of exactly the frame's size, 255 where the
// subject is, 0 elsewhere, soft in between. A null image means no matte
// (no subject at that index, nothing found, a tracked mode).
//
// Thread contract: the function is called from several threads at once
// (the cache bounds how many) and must be safe for that.

#include "Engine/Model/SubjectMaskMode.h"
#include "Platform/Vision/SubjectSegmenter.h"

#include <QImage>

#include <functional>
#include <optional>

namespace MatteSegmenter {

using Segment = std::function<QImage(const QImage& upright, const SubjectMaskMode& mode,
                                     std::optional<int> subjectIndex)>;

// The on-device segmenter: people or the salient foreground; tracked modes
// give nothing (their mattes come from the tracker).
Segment standard();

// The installed person-matting model standard() hands to the segmenter for
// person mattes (its digest is checked before every load there); none: the
// classical path. This build pins no such model, so nothing sets it unless
// a deployment installs one. Any thread.
void useLearnedModel(std::optional<SubjectSegmenter::LearnedModel> model);
std::optional<SubjectSegmenter::LearnedModel> learnedModel();

}  // namespace MatteSegmenter
