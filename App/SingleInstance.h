#pragma once
// One running qor-video per user. The first launch listens on a local socket;
// a later launch hands its arguments (files, "qor:" links) and its working
// folder to the first and exits.
//
// The socket lives in an owner-only folder, "qor-video" inside the user's
// runtime folder ($XDG_RUNTIME_DIR, else Qt's per-user runtime folder). The
// folder is made with mode 0700 and used only while it is a real folder (no
// link) owned by this user with no group or other access, so another user's
// process can neither listen there to pose as us nor connect to us; when
// the check fails the launch runs on its own, handing nothing over.
//
// Thread contract: an instance belongs to the thread that made it. start()
// blocks (at most a few seconds) while it talks to a running instance.

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  enum class Role {
    primary,     // listening: later launches reach this process
    secondary,   // handed the arguments to the running instance: exit now
    standalone,  // neither (unsafe folder, or the socket could not be made)
  };

  static QString defaultFolder();
  static constexpr const char* kSocketName = "instance";

  explicit SingleInstance(QString folder = defaultFolder(), QObject* parent = nullptr);

  // Makes `folder` owner-only when missing; false, with the reason, when it
  // is a link, belongs to someone else or grants group or other access.
  static bool secureFolder(const QString& folder, QString* why = nullptr);

  Role start(const QStringList& arguments, const QString& workingFolder);
  QString socketPath() const;

 signals:
  // In the primary instance: a later launch's arguments and working folder.
  void received(const QStringList& arguments, const QString& workingFolder);

 private:
  bool handOver(const QStringList& arguments, const QString& workingFolder);
  void accept();

  QString folder_;
  QLocalServer server_;
};
