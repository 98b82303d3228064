#pragma once
// The hosted understanding and reference-search services on the loopback
// stand-in: the "qor-understand" route answering mode "shotmap" with
// `shotMap` and mode "watch" with `assessment` (status "done", the `cached`
// flag); a file source is first answered with an upload address on the
// stand-in itself (when `asksForUpload`), whose PUT it takes, and then
// answered for the uploaded name. The "qor-reference-search" route answers
// `results`. Replies queued for a route are answered first, in order
// (scripted faults: "not configured", a refusal, a malformed map).
//
//   UnderstandingStandIn service(backend);
//   service.shotMap = QJsonObject{{"shots", …}, {"structure", …}, {"signature", …}};
//   HostedRoutes::install(service.port());

#include "Engine/Hosted/HostedRoutes.h"
#include "support/StandInBackend.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QQueue>
#include <QString>
#include <QUrl>

class UnderstandingStandIn {
 public:
  static const QString kRoute;        // "/functions/v1/qor-understand"
  static const QString kSearchRoute;  // "/functions/v1/qor-reference-search"
  static const QString kUploadPath;   // "/understand-upload" (the PUT target)

  explicit UnderstandingStandIn(StandInBackend& backend);

  // The "shotMap" of a shot-map answer, as sent (may be malformed on purpose).
  QJsonValue shotMap;
  // The "assessment" of a watch answer, as sent.
  QJsonValue assessment = QStringLiteral("The box is shown at 00:03.");
  bool cached = false;
  bool asksForUpload = true;
  // The "results" of a search answer, as sent.
  QJsonArray results;

  void enqueue(const QString& route, StandInBackend::Reply reply);

  // A port answering both services (and any other) with the stand-in's
  // routes; `signedIn` false: SignedOut, as the application's port does.
  HostedRoutes::Port port(const bool* signedIn = nullptr) const;
  // Whether `url` is on the stand-in (for the client's allowPrivate).
  bool isStandIn(const QUrl& url) const;

  // The requests of the understanding route, the PUTs and the searches.
  QList<StandInBackend::Request> requests() const;
  QList<StandInBackend::Request> uploads() const;
  QList<StandInBackend::Request> searches() const;

  // A reply saying the service is not configured.
  static StandInBackend::Reply notConfigured();

 private:
  StandInBackend::Reply answer(const StandInBackend::Request& request);
  StandInBackend::Reply search(const StandInBackend::Request& request);

  StandInBackend& backend_;
  QHash<QString, QQueue<StandInBackend::Reply>> queued_;
};
