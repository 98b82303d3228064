#pragma once
// The hosted mask service on the loopback stand-in: the "qor-mask" route
// answering "upload" with an upload address on the stand-in itself,
// "submit" with a job id, "status" with IN_PROGRESS until a scripted poll
// answers COMPLETED, and "result" with one run-length entry per frame; the
// upload address takes the PUT of the movie. Replies queued for an action
// are answered first, in order (scripted faults).
//
//   MaskStandIn masks(backend);
//   masks.frameRle = [](int) { return MaskStandIn::rectangleRle({960, 540}, {100, 50, 200, 300});
//   };

#include "support/StandInBackend.h"

#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QQueue>
#include <QRect>
#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>

class MaskStandIn {
 public:
  static const QString kRoute;       // "/functions/v1/qor-mask"
  static const QString kUploadPath;  // "/mask-upload" (the PUT target)

  explicit MaskStandIn(StandInBackend& backend);

  // The status poll (counted from 1 per job) that answers COMPLETED.
  int pollsToFinish = 1;
  // The "rle" entry of frame i of the "frames" the submit named; unset:
  // an empty text (no subject pixel).
  std::function<QJsonValue(int frame)> frameRle;
  // The status of the PUT of the movie.
  int uploadStatus = 200;

  // Replies answered before the scripted ones, per action ("upload",
  // "submit", "status", "result").
  void enqueue(const QString& action, StandInBackend::Reply reply);

  // The URL the route requests go to (the stand-in's kRoute).
  QUrl routeUrl() const;
  // Whether `url` is on the stand-in (for the tracker's allowPrivate).
  bool isStandIn(const QUrl& url) const;

  // The route's requests and the PUTs, in the order they arrived.
  QList<StandInBackend::Request> requests() const;
  // "PUT" for a PUT, else the JSON body's "action".
  static QString action(const StandInBackend::Request& request);
  QStringList actions() const;

  // The run-length text of `rect` on a picture of `size` ("start length"
  // pairs, one per row).
  static QString rectangleRle(QSize size, QRect rect);

 private:
  StandInBackend::Reply answer(const StandInBackend::Request& request);

  StandInBackend& backend_;
  QHash<QString, QQueue<StandInBackend::Reply>> queued_;
  QHash<QString, int> polls_;   // per request id
  QHash<QString, int> frames_;  // per request id: the submit's "frames"
  int jobs_ = 0;
};
