#pragma once
// Helpers of the agent tests: a signed-in account on a private secret file,
// and model-client timings short enough for tests.

#include "Agent/Account/QorAccount.h"
#include "Agent/Model/ModelTiming.h"
#include "Platform/Keychain/SecretStore.h"

#include "support/TestSupport.h"

#include <QCoroTask>
#include <QDateTime>

#include <exception>
#include <optional>
#include <stdexcept>

#include <memory>

namespace AgentTestSupport {

// Runs the event loop until `task` ends; returns its value or rethrows its
// exception (QCoro::waitFor would wait forever on a task that throws). The
// deadline only guards against a hang (TestSupport::hangGuardMs).
template <class T>
T await(QCoro::Task<T> task, int timeoutMs = TestSupport::kHangGuardMs) {
  std::optional<T> value;
  std::exception_ptr error;
  bool done = false;
  auto runner = [&]() -> QCoro::Task<> {
    try {
      value.emplace(co_await std::move(task));
    } catch (...) {
      error = std::current_exception();
    }
    done = true;
  };
  auto running = runner();
  TestSupport::waitUntil([&] { return done; }, timeoutMs);
  if (error) std::rethrow_exception(error);
  if (!value) throw std::runtime_error("task did not finish in time");
  return std::move(*value);
}

inline void await(QCoro::Task<> task, int timeoutMs = TestSupport::kHangGuardMs) {
  auto wrapped = [](QCoro::Task<> t) -> QCoro::Task<bool> {
    co_await std::move(t);
    co_return true;
  };
  await<bool>(wrapped(std::move(task)), timeoutMs);
}

// Installs a QorAccount as QorAccount::shared() for its lifetime, reading its
// session from a fresh secret file (file backend). With a session given, the
// account starts signed in with it.
class TestAccount {
 public:
  explicit TestAccount(std::optional<QorAccountSession> session = std::nullopt,
                       QorAccountOptions options = {});
  ~TestAccount();

  QorAccount& account() { return *account_; }
  SecretStore& store() { return *store_; }
  // The session as the secret file holds it now.
  std::optional<QorAccountSession> storedSession();

 private:
  std::unique_ptr<SecretStore> store_;
  std::unique_ptr<QorAccount> account_;
};

QorAccountSession session(
    const QString& accessToken = QStringLiteral("access-1"),
    const QDateTime& expiresAt = QDateTime::currentDateTimeUtc().addSecs(3600),
    const QString& refreshToken = QStringLiteral("refresh-1"));

// Waits of milliseconds instead of seconds; the silence limit is `silenceMs`.
AnthropicClient::Timing fastTiming(int silenceMs = 300);

}  // namespace AgentTestSupport
