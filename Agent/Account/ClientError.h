#pragma once
// Errors of the model client and the backend routes it calls through (kept
// here, beside the routes, so the model client stands on the account and not
// the other way round). One style for both:
// small typed exceptions thrown out of QCoro tasks.
//
// - AnthropicClient::ClientError (the `badResponse` case): carries the text the
//   user reads, shown unchanged by the chat.
// - AnthropicClient::Cancelled: the caller's CancelSignal was raised.
// - AnthropicClient::TransportError: a request that got no HTTP response at
//   all (refused, unreachable, timed out), passed through where a caller
//   wants the network's own failure.

#include <QString>

#include <exception>

namespace AnthropicClient {

struct ClientError : std::exception {
  explicit ClientError(QString message);
  static ClientError badResponse(QString message) { return ClientError(std::move(message)); }
  QString message;
  const char* what() const noexcept override { return utf8_.constData(); }

 private:
  QByteArray utf8_;
};

struct Cancelled : std::exception {
  const char* what() const noexcept override { return "cancelled"; }
};

struct TransportError : std::exception {
  TransportError(int code, QString text);
  int code;      // QNetworkReply::NetworkError
  QString text;  // the network layer's own description
  const char* what() const noexcept override { return utf8_.constData(); }

 private:
  QByteArray utf8_;
};

// The text a failure shows: a model or transport error's own words, any
// other exception's what(), else `otherwise`.
QString failureText(const std::exception_ptr& error, const QString& otherwise);

}  // namespace AnthropicClient
