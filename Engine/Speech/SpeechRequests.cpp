#include "Engine/Speech/SpeechRequests.h"

#include "Engine/Hosted/HostedRoutes.h"
#include "Engine/Speech/TranscriptionError.h"
#include "Platform/HostedCall.h"
#include "Platform/Json.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QUuid>

namespace SpeechRequests {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kTransferTimeout{300'000};  // without a byte
constexpr milliseconds kDeadline{1'200'000};       // the whole call, upload included: 20 minutes
constexpr int kMostSends = 3;

std::chrono::milliseconds& retryPause() {
  static std::chrono::milliseconds pause{1000};
  return pause;
}

using TranscriptText::trimBlanks;

QString trimEventLabel(const QString& s) {
  qsizetype from = 0;
  qsizetype to = s.size();
  const auto strip = [](QChar c) {
    return c == u'(' || c == u')' || c == u'[' || c == u']' || c == u' ';
  };
  while (from < to && strip(s.at(from))) ++from;
  while (to > from && strip(s.at(to - 1))) --to;
  return s.mid(from, to - from);
}

JsonReader replyObject(const QByteArray& body) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject())
    throw TranscriptionError(TranscriptionError::Kind::decoding,
                             QStringLiteral("The transcription reply could not be read."));
  return JsonReader(doc.object());
}

template <class F>
Transcript decodeOrThrow(const QByteArray& body, F read) {
  try {
    return read(replyObject(body));
  } catch (const JsonDecodeError& e) {
    throw TranscriptionError(
        TranscriptionError::Kind::decoding,
        QStringLiteral("The transcription reply could not be read: ") + e.message());
  }
}

void field(QByteArray& body, const QByteArray& boundary, const char* name, const char* value) {
  body += "--" + boundary + "\r\n";
  body += QByteArray("Content-Disposition: form-data; name=\"") + name + "\"\r\n\r\n";
  body += QByteArray(value) + "\r\n";
}

QString bodyText(const QByteArray& body, int status) {
  QStringDecoder decode(QStringDecoder::Utf8);
  const QString text = decode(body);
  if (decode.hasError()) return QStringLiteral("HTTP ") + QString::number(status);
  return text;
}

// A JSON error body's own sentence (its text "error", else its text
// "message", as the backend's gateway words a missing route); any other
// body as it is.
QString serviceText(const QString& body) {
  const QJsonObject o = QJsonDocument::fromJson(body.toUtf8()).object();
  for (const char* key : {"error", "message"}) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString() && !v.toString().trimmed().isEmpty()) return v.toString();
  }
  return body;
}

}  // namespace

void setRetryPause(std::chrono::milliseconds first) { retryPause() = first; }

QByteArray formBody(Service service, const QString& boundary, const QByteArray& audio) {
  const QByteArray b = boundary.toUtf8();
  QByteArray body;
  body.reserve(audio.size() + 1024);
  if (service == Service::scribe) {
    field(body, b, "model_id", "scribe_v1");
    field(body, b, "timestamps_granularity", "word");
    field(body, b, "diarize", "true");
    field(body, b, "tag_audio_events", "true");
  } else {
    field(body, b, "model", "whisper-1");
    field(body, b, "response_format", "verbose_json");
    field(body, b, "timestamp_granularities[]", "word");
  }
  body += "--" + b + "\r\n";
  body +=
      "Content-Disposition: form-data; name=\"file\"; filename=\"audio.m4a\"\r\nContent-Type: "
      "audio/m4a\r\n\r\n";
  body += audio;
  body += "\r\n--" + b + "--\r\n";
  return body;
}

QString humanize(int status, const QString& body) {
  if (body.contains(QStringLiteral("invalid_api_key")) ||
      body.contains(QStringLiteral("Incorrect API key")))
    return QStringLiteral("The transcription key is not working.");
  if (status == 429 || body.contains(QStringLiteral("rate_limit")))
    return QStringLiteral("Transcription is very busy right now. Try again in a moment.");
  return QStringLiteral("Transcription failed: ") + HostedCall::cleanText(serviceText(body));
}

Transcript fromScribeReply(const QByteArray& body) {
  return decodeOrThrow(body, [](const JsonReader& r) {
    const QString text = r.requireString("text");
    const std::optional<QString> language = r.optionalString("language_code");
    Transcript t;
    QList<TranscriptEvent> events;
    QStringList said;
    const JsonReader::Elements words = r.elementsOr("words");
    for (qsizetype i = 0; i < words.size(); ++i) {
      const JsonReader w = words.at(i);
      const QString wordText = w.requireString("text");
      // Without a time a word is passed over; a time that is not one in the
      // file refuses the reply.
      const auto time = [&w](const QString& key) -> std::optional<double> {
        if (!w.has(key)) return std::nullopt;
        return requireTimeInFile(w, key);
      };
      const std::optional<double> start = time(QStringLiteral("start"));
      const std::optional<double> end = time(QStringLiteral("end"));
      const std::optional<QString> type = w.optionalString("type");
      const std::optional<QString> speaker = w.optionalString("speaker_id");
      if (!start || !end) continue;
      if (!type || *type == u"word") {
        const QString trimmed = trimBlanks(wordText);
        if (trimmed.isEmpty()) continue;
        t.words.append(TranscriptWord{trimmed, *start, *end, speaker});
        said.append(trimmed);
      } else if (*type == u"audio_event") {
        const QString label = trimEventLabel(wordText).toLower();
        if (!label.isEmpty()) events.append(TranscriptEvent{label, *start, *end});
      }
    }
    t.text = said.join(u' ');
    if (t.text.isEmpty()) t.text = text.trimmed();
    t.language = language;
    t.events = events;
    return t;
  });
}

Transcript fromWhisperReply(const QByteArray& body) {
  return decodeOrThrow(body, [](const JsonReader& r) {
    Transcript t;
    t.text = r.requireString("text").trimmed();
    t.language = r.optionalString("language");
    const JsonReader::Elements words = r.elementsOr("words");
    for (qsizetype i = 0; i < words.size(); ++i) {
      const JsonReader w = words.at(i);
      const QString said = trimBlanks(w.requireString("word"));
      const double start = requireTimeInFile(w, QStringLiteral("start"));
      const double end = requireTimeInFile(w, QStringLiteral("end"));
      t.words.append(TranscriptWord{said, start, end, std::nullopt});
    }
    return t;
  });
}

QCoro::Task<Transcript> request(Service service, QString audioPath) {
  HostedRoutes::Route route;
  try {
    QCoro::Task<HostedRoutes::Route> asking =
        HostedRoutes::route(service == Service::scribe ? HostedRoutes::Service::scribe
                                                       : HostedRoutes::Service::whisper);
    route = co_await std::move(asking);
  } catch (const HostedRoutes::SignedOut& signedOut) {
    throw TranscriptionError(TranscriptionError::Kind::noService, signedOut.message());
  }

  const QString boundary =
      QStringLiteral("qor-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  QFile file(audioPath);
  if (!file.open(QIODevice::ReadOnly))
    throw TranscriptionError(TranscriptionError::Kind::fileRead,
                             QStringLiteral("The audio could not be read: ") + file.errorString());
  HostedCall::Call call;
  call.url = route.url;
  call.headers = route.headers;
  call.contentType = "multipart/form-data; boundary=" + boundary.toUtf8();
  call.body = formBody(service, boundary, file.readAll());
  if (file.error() != QFileDevice::NoError)
    throw TranscriptionError(TranscriptionError::Kind::fileRead,
                             QStringLiteral("The audio could not be read: ") + file.errorString());
  file.close();
  call.transferTimeout = kTransferTimeout;
  call.deadline = kDeadline;
  call.service = QStringLiteral("the transcription service");

  for (int send = 1;; ++send) {
    const Result<HostedCall::Reply> answer = co_await HostedCall::send(call);
    if (!answer) throw TranscriptionError(TranscriptionError::Kind::network, answer.error().reason);
    const int status = answer->status;
    if (status == 200)
      co_return service == Service::scribe ? fromScribeReply(answer->body)
                                           : fromWhisperReply(answer->body);
    if ((status == 429 || status >= 500) && send < kMostSends) {
      co_await HostedCall::pause(retryPause() * (1 << (send - 1)));
      continue;
    }
    const QString text = humanize(status, bodyText(answer->body, status));
    // No transcription route at this backend: asking again changes nothing.
    if (status == 404) throw TranscriptionError(TranscriptionError::Kind::noService, text);
    throw TranscriptionError::api(text);
  }
}

QCoro::Task<Transcript> requestScribe(QString audioPath) {
  return request(Service::scribe, std::move(audioPath));
}

QCoro::Task<Transcript> requestWhisper(QString audioPath) {
  return request(Service::whisper, std::move(audioPath));
}

}  // namespace SpeechRequests
