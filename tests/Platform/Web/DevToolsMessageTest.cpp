#include "Platform/Web/DevToolsBrowser.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// A picture's worth of base64.
QByteArray base64(qsizetype size) {
  QByteArray out(size, 'A');
  for (qsizetype i = 0; i < size; ++i) out[i] = "AZaz09+/"[i % 8];
  return out;
}

// Which member a reply gives up before parsing, and what is left of it: the
// rest must still parse to the same reply with the member empty.
TEST(DevToolsMessage, OnlyALongPlainStringMemberIsLifted) {
  const QByteArray picture = base64(4096);
  struct Case {
    const char* name;
    QByteArray message;
    QString key;        // empty: nothing is lifted
    QByteArray lifted;  // the bytes taken out
  };
  const Case cases[] = {
      {"a screenshot's data",
       "{\"id\":7,\"result\":{\"data\":\"" + picture + "\"},\"sessionId\":\"S\"}", "data", picture},
      {"a begin-frame capture, after a short member",
       "{\"id\":8,\"result\":{\"hasDamage\":true,\"screenshotData\":\"" + picture + "\"}}",
       "screenshotData", picture},
      {"short strings only", "{\"id\":9,\"result\":{\"data\":\"AAAA\",\"x\":\"y\"}}", {}, {}},
      {"an escape inside the long string",
       "{\"id\":10,\"result\":{\"value\":\"" + picture + "\\\"" + picture + "\"}}",
       {},
       {}},
      {"the member mark inside a string value",
       "{\"id\":11,\"result\":{\"text\":\"a\\\":\\\"" + picture + "\"}}",
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray message = c.message;
    QString key;
    const QByteArray lifted = Web::liftLongString(message, &key, 1024);
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(lifted, c.lifted);
    const QJsonObject before = QJsonDocument::fromJson(c.message).object();
    const QJsonObject after = QJsonDocument::fromJson(message).object();
    ASSERT_FALSE(after.isEmpty()) << "what is left still parses";
    if (c.key.isEmpty()) {
      EXPECT_EQ(after, before);
      continue;
    }
    QJsonObject expected = before.value("result").toObject();
    expected.insert(c.key, QString());
    EXPECT_EQ(after.value("result").toObject(), expected);
    EXPECT_EQ(after.value("id"), before.value("id"));
    // The reply hands the lifted bytes out under the member's name.
    Web::DevToolsReply reply;
    reply.result = after.value("result").toObject();
    reply.liftedKey = key;
    reply.lifted = lifted;
    EXPECT_EQ(reply.latin1(c.key), picture);
  }
}

}  // namespace
