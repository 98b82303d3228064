#pragma once
// The record of the neighbours the video tools call, as a call's
// ToolServices carries it (video); VideoTools.h says what the tools do with
// it.

#include "Engine/Color/FrameCapture.h"
#include "Engine/Generation/VideoGen.h"
#include "Engine/Model/ClipTransform.h"
#include "Platform/Cancel.h"
#include "Platform/Result.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace VideoTools {

// The neighbours the tools call (ToolServices::video).
struct Services {
  // One exact source frame as JPEG bytes (FrameCapture::sourceFrame).
  std::function<QCoro::Task<QByteArray>(QString path, FrameCapture::Allowance allowed,
                                        double sourceSeconds,
                                        std::optional<ClipTransform> orientation)>
      frame;
  std::function<QCoro::Task<Result<VideoGen::GeneratedVideo>>(VideoGen::TransitionRequest request,
                                                              CancelFlag cancel)>
      transition;
  std::function<QCoro::Task<Result<VideoGen::GeneratedVideo>>(VideoGen::SceneRequest request,
                                                              CancelFlag cancel)>
      scene;
};
Services defaultServices();

}  // namespace VideoTools
