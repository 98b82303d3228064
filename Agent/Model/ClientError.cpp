#include "Agent/Model/ClientError.h"

namespace AnthropicClient {

ClientError::ClientError(QString m) : message(std::move(m)), utf8_(message.toUtf8()) {}

TransportError::TransportError(int c, QString t)
    : code(c), text(std::move(t)), utf8_(text.toUtf8()) {}

}  // namespace AnthropicClient
