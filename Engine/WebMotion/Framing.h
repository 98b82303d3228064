#pragma once
// How much of the frame a baked web document fills at its midpoint frame,
// and the note that tells the agent whether that is a sensible scale. The
// framing sidecar ("<key>.framing.json") holds one value.
//
// Thread contract: values only; any thread.

#include "Engine/WebMotion/WebMotionBaker.h"

#include <QImage>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace WebMotionBaker {

struct Framing {
  double width = 0;     // content box width / frame width, 0…1
  double height = 0;    // content box height / frame height, 0…1
  double coverage = 0;  // content pixels / all pixels, 0…1

  // The frame reduced to 96 columns (rows in proportion, at least 1); the
  // background is the most frequent corner colour; a pixel differing from
  // it by more than 48 over its four channels is content. None for a null
  // image.
  static std::optional<Framing> measure(const QImage& image);
  // "FRAMING: at its midpoint the document fills a box …", with the
  // too-small advice or "That is product-video scale.".
  QString note(int document, int of) const;

  // directory() + "/" + key + ".framing.json".
  static QString sidecar(const Job& job);
  QJsonObject toJson() const;
  // Every member required and a number.
  static std::optional<Framing> fromJson(const QJsonObject& object);

  bool operator==(const Framing&) const = default;
};

}  // namespace WebMotionBaker
