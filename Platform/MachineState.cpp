#include "Platform/MachineState.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <mutex>

namespace MachineState {

namespace {

std::optional<qint64> readNumber(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  bool ok = false;
  const qint64 v = f.readAll().trimmed().toLongLong(&ok);
  return ok ? std::optional<qint64>(v) : std::nullopt;
}

QString readWord(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll().trimmed());
}

Thermal zoneState(const QDir& zone) {
  const std::optional<qint64> temp = readNumber(zone.filePath("temp"));
  if (!temp) return Thermal::nominal;
  std::optional<qint64> firstWarning;
  bool critical = false;
  for (int k = 0;; ++k) {
    const QString type = readWord(zone.filePath(QStringLiteral("trip_point_%1_type").arg(k)));
    if (type.isEmpty()) break;
    const std::optional<qint64> trip =
        readNumber(zone.filePath(QStringLiteral("trip_point_%1_temp").arg(k)));
    if (!trip || *trip <= 0) continue;  // a disabled trip point
    if (type == QLatin1String("critical") && *temp >= *trip) critical = true;
    if (!firstWarning && (type == QLatin1String("passive") || type == QLatin1String("hot")))
      firstWarning = *trip;
  }
  if (critical) return Thermal::critical;
  if (firstWarning && *temp >= *firstWarning - kSeriousMarginMilli) return Thermal::serious;
  return Thermal::nominal;
}

std::optional<QVariant> systemProperty(const QString& service, const QString& object,
                                       const QString& interface, const QString& name) {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return std::nullopt;
  QDBusMessage call = QDBusMessage::createMethodCall(
      service, object, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  call << interface << name;
  const QDBusMessage reply = bus.call(call, QDBus::Block, 250);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
    return std::nullopt;
  return reply.arguments().first().value<QDBusVariant>().variant();
}

bool systemLowPower() {
  std::optional<QString> profile;
  for (const auto& [service, object] :
       {std::pair{QStringLiteral("org.freedesktop.UPower.PowerProfiles"),
                  QStringLiteral("/org/freedesktop/UPower/PowerProfiles")},
        std::pair{QStringLiteral("net.hadess.PowerProfiles"),
                  QStringLiteral("/net/hadess/PowerProfiles")}}) {
    if (const std::optional<QVariant> v =
            systemProperty(service, object, service, QStringLiteral("ActiveProfile"))) {
      profile = v->toString();
      break;
    }
  }
  std::optional<bool> onBattery;
  if (const std::optional<QVariant> v = systemProperty(
          QStringLiteral("org.freedesktop.UPower"), QStringLiteral("/org/freedesktop/UPower"),
          QStringLiteral("org.freedesktop.UPower"), QStringLiteral("OnBattery")))
    onBattery = v->toBool();
  return isLowPower(profile, onBattery);
}

// A reader's answer kept for a few seconds: the workers ask often.
template <typename T>
std::function<T()> cached(std::function<T()> read) {
  struct Cache {
    std::mutex m;
    QElapsedTimer age;
    T value{};
  };
  auto cache = std::make_shared<Cache>();
  return [cache, read = std::move(read)] {
    std::lock_guard guard(cache->m);
    if (!cache->age.isValid() || cache->age.elapsed() > 5000) {
      cache->value = read();
      cache->age.start();
    }
    return cache->value;
  };
}

}  // namespace

Thermal thermalState(const QString& root) {
  const QDir dir(root);
  Thermal worst = Thermal::nominal;
  for (const QString& name :
       dir.entryList({QStringLiteral("thermal_zone*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
    const Thermal t = zoneState(QDir(dir.filePath(name)));
    if (int(t) > int(worst)) worst = t;
  }
  return worst;
}

bool isLowPower(const std::optional<QString>& activeProfile, std::optional<bool> onBattery) {
  return (activeProfile && *activeProfile == QLatin1String("power-saver")) ||
         onBattery.value_or(false);
}

Readers systemReaders() {
  Readers r;
  r.thermal = cached<Thermal>([] { return thermalState(QStringLiteral("/sys/class/thermal")); });
  r.lowPower = cached<bool>(&systemLowPower);
  return r;
}

}  // namespace MachineState
