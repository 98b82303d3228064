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

#include <QImage>

#include <functional>
#include <optional>

namespace MatteSegmenter {

using Segment = std::function<QImage(const QImage& upright, const SubjectMaskMode& mode,
                                     std::optional<int> subjectIndex)>;

// A run of frames of one file segmented in the order they are shown (a
// range bake's): Prepare takes each upright frame, in order and on one
// thread at a time, and gives back the rest of its segmentation, which may
// run on any thread, at once with the other frames' and in any order, and
// draws the frame's matte as Segment does. A run may carry what it found in
// one frame to the frames after it.
using Finish = std::function<QImage()>;
using Prepare = std::function<Finish(const QImage& upright)>;
using Sequence =
    std::function<Prepare(const SubjectMaskMode& mode, std::optional<int> subjectIndex)>;

// The on-device segmenter: people (with the learned person model where the
// picture-search install holds one, VisualModels::personModel()) or the
// salient foreground; tracked modes give nothing (their mattes come from
// the tracker).
Segment standard();

// The on-device segmenter's runs (SubjectSegmenter::Run): people are looked
// for every few frames and followed between; otherwise as standard().
Sequence standardSequence();

}  // namespace MatteSegmenter
