#pragma once
// The two hosted speech-to-text routes: one audio file up as a multipart
// form, one `Transcript` back. The diarising route ("scribe") gives word
// timings, speaker labels and tagged sounds; the second ("whisper") word
// timings and the language.
//
// Where the routes are: the hosted-routes port (Engine/Hosted) answers the
// two services with the signed-in account's routes; without a port, or
// signed out, every request fails with the sign-in text. Another failure of
// the port passes through unchanged; either way nothing is sent.
//
// Requests: one HostedCall POST (a JSON reply of at most
// HostedCall::kJsonMaxBytes; 300 s without a byte or 20 minutes in all end
// it), the route's headers as given, then the form's Content-Type; the body
// is built by hand (the layout is fixed: fields, then the file as
// "audio.m4a", "audio/m4a"). Status 429 or 500 and above is sent again
// after 1 s and then 2 s, three sends in all; other statuses fail at once;
// no reply at all (or one past a limit) is not retried and fails as
// Kind::network with HostedCall's sentence. Headers and bodies are never
// logged.
//
// Main thread: requests run on HostedCall's network manager and resume
// there.

#include "Engine/Speech/Transcript.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <chrono>

namespace SpeechRequests {

enum class Service { scribe, whisper };

QCoro::Task<Transcript> requestScribe(QString audioPath);
QCoro::Task<Transcript> requestWhisper(QString audioPath);
QCoro::Task<Transcript> request(Service service, QString audioPath);

// The user text for a failed reply. The key texts win; then a busy service
// (status 429, or a body naming "rate_limit"); else "Transcription failed: "
// and the service's words cleaned (HostedCall::cleanText: no markup, at
// most 200 characters): a JSON body's text "error" (else "message"), any
// other body whole. A 429 that only appears in the body is not read as
// busy. A 404 (the backend has no such route) fails as Kind::noService.
QString humanize(int status, const QString& body);

// The multipart body of `service` around `audio` (what goes on the wire).
QByteArray formBody(Service service, const QString& boundary, const QByteArray& audio);

// The replies of the two routes as transcripts; a reply that is not the
// route's record throws TranscriptionError (decoding).
Transcript fromScribeReply(const QByteArray& body);
Transcript fromWhisperReply(const QByteArray& body);

// Pause before the second send; the third waits twice as long. Tests may
// shorten it; 1 s by default.
void setRetryPause(std::chrono::milliseconds first);

}  // namespace SpeechRequests
