#include "Engine/Model/BlendMode.h"
#include "Engine/Model/CanvasRatio.h"
#include "Engine/Model/ClipLabel.h"
#include "Engine/Model/EditPlan.h"
#include "Engine/Model/MediaAsset.h"
#include "Engine/Model/MediaSource.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Model/ReferenceDate.h"

#include "ModelTestSupport.h"

#include <gtest/gtest.h>

using namespace modeltest;

namespace {

// Ids are stored as Qt writes them without braces, upper-cased.
TEST(UuidText, IsQtsFormUpperCased) {
  for (const QUuid& id : {QUuid(), QUuid::createUuid(), QUuid::createUuid(),
                          QUuid(QStringLiteral("{0123abcd-ef01-2345-6789-abcdef012345}"))}) {
    const QString expected = id.toString(QUuid::WithoutBraces).toUpper();
    EXPECT_EQ(uuidText(id), expected);
    char text[kUuidTextLength];
    writeUuidText(id, text);
    EXPECT_EQ(QString::fromLatin1(text, kUuidTextLength), expected);
  }
}

TEST(CanvasRatio, ClosestShape) {
  struct Case {
    qint64 width, height;
    std::optional<CanvasRatio> expected;
  };
  const Case cases[] = {
      {1920, 1080, CanvasRatio::wide},
      {1080, 1920, CanvasRatio::vertical},
      {1000, 1000, CanvasRatio::square},
      {1440, 1080, CanvasRatio::classic},
      {2560, 1080, CanvasRatio::wide},
      {0, 1080, std::nullopt},
      {1080, -5, std::nullopt},
      {1100, 1000, CanvasRatio::square},
      // 1.53: nearer to 4:3 than to 16:9 in log distance.
      {1530, 1000, CanvasRatio::classic},
      {1540, 1000, CanvasRatio::wide},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.width).arg(c.height).toStdString());
    EXPECT_EQ(closestCanvasRatio(c.width, c.height), c.expected);
  }
}

TEST(CanvasRatio, RawValuesAndRenderSizes) {
  EXPECT_EQ(canvasRatioFromRawValue("4:3"), CanvasRatio::classic);
  EXPECT_FALSE(canvasRatioFromRawValue("21:9").has_value());
  EXPECT_EQ(canvasRatioRenderSize(CanvasRatio::vertical), QSizeF(1080, 1920));
  EXPECT_EQ(canvasRatioRenderSize(CanvasRatio::classic), QSizeF(1440, 1080));
  for (CanvasRatio r : allCanvasRatios())
    EXPECT_EQ(canvasRatioFromRawValue(canvasRatioRawValue(r)), r);
}

TEST(ClipLabel, TitlesRawValuesAndOrder) {
  EXPECT_EQ(clipLabelTitle(ClipLabel::none), "no label");
  for (ClipLabel l : allClipLabels()) {
    EXPECT_EQ(clipLabelFromRawValue(clipLabelRawValue(l)), l);
    if (l != ClipLabel::none) {
      EXPECT_EQ(clipLabelTitle(l), clipLabelRawValue(l));
    }
  }
  EXPECT_EQ(allClipLabels().front(), ClipLabel::none);
  EXPECT_EQ(allClipLabels().back(), ClipLabel::clay);
  EXPECT_EQ(clipLabelFromRawValue("moss"), ClipLabel::moss);
  EXPECT_FALSE(clipLabelFromRawValue("Moss").has_value());

  EXPECT_EQ(readClipLabel(readerOf(R"({"label": null})"), "label"), ClipLabel::none);
  EXPECT_EQ(failureOf([] { readClipLabel(readerOf(R"({"label": "Moss"})", "clips[0]"), "label"); }),
            "clips[0].label: unknown clip label \"Moss\"");
}

TEST(BlendMode, RawValuesMatchExactly) {
  EXPECT_EQ(allBlendModes().size(), 6);
  for (BlendMode m : allBlendModes()) EXPECT_EQ(blendModeFromRawValue(blendModeRawValue(m)), m);
  EXPECT_FALSE(blendModeFromRawValue("SoftLight").has_value());
}

TEST(MediaAssetRecord, ReadsDefaultsAndWritesOptionalsOnlyWhenSet) {
  const MediaAsset a = MediaAsset::fromJson(readerOf(R"({"name": "a", "url": "file:///m/a.mov"})"));
  EXPECT_FALSE(a.id.isNull());
  EXPECT_EQ(a.duration, 0);
  EXPECT_TRUE(a.hasVideo);
  EXPECT_TRUE(a.hasAudio);
  EXPECT_FALSE(a.isImage);
  EXPECT_EQ(a.toJson().keys(),
            (QStringList{"duration", "hasAudio", "hasVideo", "id", "isImage", "name", "url"}));

  EXPECT_EQ(failureOf([] {
              MediaAsset::fromJson(readerOf(R"({"name": "a", "url": ""})", "library[2]"));
            }),
            "library[2].url: expected a URL");
  EXPECT_EQ(failureOf([] {
              MediaAsset::fromJson(
                  readerOf(R"({"name": "a", "url": "file:///a", "width": 1920.5})", "l"));
            }),
            "l.width: expected an integer");
}

TEST(ReferenceDate, ConvertsFromTheReferenceEpochAndKeepsStoredSeconds) {
  const ReferenceDate start{0};
  EXPECT_EQ(start.toDateTime(), QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
  const QDateTime later(QDate(2024, 5, 6), QTime(7, 8, 9, 250), Qt::UTC);
  EXPECT_EQ(ReferenceDate::fromDateTime(later).toDateTime(), later);
  const ReferenceDate now = ReferenceDate::now();
  EXPECT_LT(std::abs(now.toDateTime().msecsTo(QDateTime::currentDateTimeUtc())), 5000);

  // A stored date with more precision than milliseconds writes back unchanged.
  EditPlan plan;
  plan.validatedAt = ReferenceDate{123456789.123456789};
  EXPECT_EQ(EditPlan::fromJson(JsonReader(plan.toJson())).validatedAt, plan.validatedAt);
}

TEST(EditPlan, ReadsTolerantly) {
  const EditPlan empty = EditPlan::fromJson(readerOf("{}"));
  EXPECT_EQ(empty, EditPlan{});
  const QJsonObject written = empty.toJson();
  EXPECT_EQ(written.value("violations"), QJsonValue(QJsonArray{}));
  EXPECT_EQ(written.value("warnings"), QJsonValue(QJsonArray{}));
  EXPECT_FALSE(written.contains("validatedAt"));
  EXPECT_FALSE(written.contains("approvedAt"));

  for (const char* json :
       {R"({"status": "Approved"})", R"({"status": 2})", R"({"status": "done"})"}) {
    SCOPED_TRACE(json);
    EXPECT_EQ(EditPlan::fromJson(readerOf(json)).status, EditPlan::Status::draft);
  }
  EXPECT_EQ(EditPlan::fromJson(readerOf(R"({"status": "validated"})")).status,
            EditPlan::Status::validated);

  struct Failure {
    const char* json;
    const char* message;
  };
  for (const Failure f :
       {Failure{R"({"markdown": 1})", "plan.markdown: expected a string"},
        Failure{R"({"approvedAt": "today"})", "plan.approvedAt: expected a number"},
        Failure{R"({"warnings": ["a", 2]})", "plan.warnings[1]: expected a string"}}) {
    SCOPED_TRACE(f.json);
    EXPECT_EQ(failureOf([&] { EditPlan::fromJson(readerOf(f.json, "plan")); }), f.message);
  }
}

TEST(MediaSource, ReadsDefaultsAndRejectsUnknownKinds) {
  const MediaSource s = MediaSource::fromJson(readerOf(R"({"path": "/media/me/Card/"})"));
  EXPECT_EQ(s.kind, MediaSource::Kind::folder);
  EXPECT_EQ(s.name, "Card");
  EXPECT_FALSE(s.id.isNull());
  EXPECT_EQ(MediaSource::fromJson(readerOf("{}")).name, "");
  EXPECT_EQ(MediaSource::fromJson(readerOf(R"({"path": "/", "name": null})")).name, "/");
  EXPECT_EQ(
      failureOf([] { MediaSource::fromJson(readerOf(R"({"kind": "floppy"})", "sources[0]")); }),
      "sources[0].kind: unknown source kind \"floppy\"");

  const MediaSource full{QUuid::createUuid(), MediaSource::Kind::googleDrive, "Google Drive",
                         "/home/me/gdrive"};
  const QJsonObject written = full.toJson();
  EXPECT_EQ(written.value("kind").toString(), "googleDrive");
  EXPECT_EQ(MediaSource::fromJson(JsonReader(written)), full);
  EXPECT_TRUE(isCloudMediaSourceKind(MediaSource::Kind::iCloud));
  EXPECT_FALSE(isCloudMediaSourceKind(MediaSource::Kind::volume));
}

}  // namespace
