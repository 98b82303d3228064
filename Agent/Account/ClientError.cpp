#include "Agent/Account/ClientError.h"

namespace AnthropicClient {

ClientError::ClientError(QString m) : message(std::move(m)), utf8_(message.toUtf8()) {}

TransportError::TransportError(int c, QString t)
    : code(c), text(std::move(t)), utf8_(text.toUtf8()) {}

QString failureText(const std::exception_ptr& error, const QString& otherwise) {
  try {
    std::rethrow_exception(error);
  } catch (const ClientError& e) {
    return e.message;
  } catch (const TransportError& e) {
    return e.text;
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return otherwise;
  }
}

}  // namespace AnthropicClient
