#pragma once
// What the scripted runs that study a reference shot share: an empty vision
// cache on both sides of each test (each test's session starts with an
// empty study store), the font service's
// stand-in (Inter is the scaffold writer's sans family), references encoded
// from frames the test draws, and the frames a vision request carries.

#include "Agent/Executor/Tools/Reference/ReferenceSeams.h"
#include "Agent/Executor/Tools/Reference/ScaffoldTool.h"
#include "Agent/Executor/Tools/Reference/StudyTools.h"
#include "Agent/Executor/ToolServices.h"
#include "Agent/Recreation/VisionReader.h"
#include "Agent/Run/RunFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>
#include <utility>

class StudyRunFixture : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    QDir(ReferenceVision::cacheDirectory()).removeRecursively();
    const auto seams = std::make_shared<ReferenceSeams>();
    seams->fonts = [](QString, QList<int>, bool) -> QCoro::Task<QorFonts::Ensured> {
      co_return QorFonts::Ensured{{400, 700}, std::nullopt};
    };
    const auto services = std::make_shared<ToolServices>(*ToolServices::defaults());
    services->referenceTools = seams;
    session->executor().services = services;
  }

  // `seconds` of the frames `frame(t)` draws at `fps`, encoded H.264 as
  // "reference.mp4" in `folder`; empty when that failed.
  static QString encodedReference(const QTemporaryDir& folder, double seconds, int fps,
                                  const std::function<QImage(double)>& frame) {
    QDir frames(folder.filePath(QStringLiteral("frames")));
    if (!frames.mkpath(QStringLiteral("."))) return {};
    for (int i = 0; i < int(seconds * fps); ++i)
      if (!frame(double(i) / fps).save(frames.filePath(QString::asprintf("f%03d.png", i))))
        return {};
    const QString path = folder.filePath(QStringLiteral("reference.mp4"));
    const bool made = TestSupport::runFfmpeg({"-framerate", QString::number(fps), "-i",
                                              frames.filePath("f%03d.png"), "-c:v", "libx264",
                                              "-preset", "ultrafast", "-pix_fmt", "yuv420p", path});
    return made && QFileInfo(path).size() > 0 ? path : QString();
  }

  // The frames of a vision request, as their index and reference time, from
  // their labels ("Frame i at T.TTs:").
  static QList<std::pair<int, double>> visionFrames(const StandInBackend::Request& request) {
    static const QRegularExpression label(QStringLiteral("^Frame (\\d+) at ([0-9.]+)s:$"));
    QList<std::pair<int, double>> frames;
    const QJsonArray blocks = request.json()["messages"][0].toObject()["content"].toArray();
    for (const QJsonValue& b : blocks) {
      const QRegularExpressionMatch m = label.match(b.toObject()["text"].toString());
      if (m.hasMatch()) frames.append({m.captured(1).toInt(), m.captured(2).toDouble()});
    }
    return frames;
  }
};
