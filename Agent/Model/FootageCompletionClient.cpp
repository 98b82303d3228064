#include "Agent/Model/FootageCompletionClient.h"

#include "Agent/Model/AnthropicClient.h"
#include "Engine/Footage/FootageCompletion.h"

#include <QJsonObject>

#include <exception>

namespace FootageCompletionClient {

namespace {

QCoro::Task<FootageCompletion::Reply> ask(FootageCompletion::Request request) {
  const QJsonArray messages{QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                        {QStringLiteral("content"), request.content}}};
  QString failure;
  try {
    QCoro::Task<AnthropicClient::StepResponse> stepping = AnthropicClient::step(
        request.system, QJsonArray{}, messages, request.effort, request.model);
    const AnthropicClient::StepResponse response = co_await std::move(stepping);
    co_return FootageCompletion::Reply{response.contentBlocks, std::nullopt};
  } catch (const AnthropicClient::ClientError& e) {
    failure = e.message;
  } catch (const AnthropicClient::TransportError& e) {
    failure = e.text;
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  co_return FootageCompletion::Reply{{}, failure};
}

}  // namespace

void install() { FootageCompletion::install(&ask); }

}  // namespace FootageCompletionClient
