#pragma once
// The one place where the user lets outside agents in: the switch that
// turns the MCP server (socket and loopback HTTP) on and off, a set-up
// prompt per client with a copy button, a client configuration for clients
// that launch the stdio shim, and the bearer token with "Copy token" and
// "New token".
//
// Rows below the header appear only while "qor.mcp.enabled" is on. Every
// copy is built at the moment of the press, so it carries the live endpoint
// (or "http://127.0.0.1:41720/mcp" while the HTTP server has none) and the
// current token; the card says so. While the HTTP server could not listen
// (its port held by another program, say), its failure text shows under
// the header (how to start qor on a free port) and the rows are withheld:
// a prompt, configuration or token copied then would go to whatever holds
// the port.
//
// A copied item's button reads "Copied" for two seconds, or until another
// item is copied. Main thread only.

#include <QHash>
#include <QWidget>

#include <functional>

class MCPBridge;
class MCPHTTPServer;
class QAbstractButton;
class QLabel;
class QVBoxLayout;

class ConnectionsCard : public QWidget {
  Q_OBJECT

 public:
  struct Services {
    MCPHTTPServer* http = nullptr;  // none: MCPHTTPServer::shared()
    MCPBridge* bridge = nullptr;    // none: MCPBridge::shared()
    // Puts text on the clipboard; default: the system clipboard.
    std::function<void(const QString&)> setClipboard = nullptr;
  };

  explicit ConnectionsCard(QWidget* parent = nullptr);
  ConnectionsCard(Services services, QWidget* parent);

  // Puts `text` on the clipboard and marks `tag` copied; nothing while the
  // configuration is withheld.
  void copy(const QString& text, const QString& tag);
  // False while the HTTP server failed to listen: no row, nothing copied.
  bool offersConfiguration() const;
  // Flips the server switch as the user does.
  void setServerOn(bool on);
  // Replaces the token ("New token").
  void newToken();

  const QString& copiedTag() const { return copied_; }
  QAbstractButton* serverSwitch() const { return switch_; }
  QLabel* titleLabel() const { return title_; }
  QWidget* rows() const { return rows_; }
  QLabel* tokenLabel() const { return token_; }
  QLabel* failureLabel() const { return failure_; }
  // A row's button by its tag ("any", "Claude Code", "Cursor", "Codex",
  // "config", "token") or "new token".
  QAbstractButton* button(const QString& tag) const;

  static constexpr int kCopiedMs = 2000;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();
  QString url() const;
  void addRow(QVBoxLayout* column, const QString& title, const QString& detail, const QString& tag,
              const QString& label, bool primary, std::function<QString()> payload);

  MCPHTTPServer& http_;
  MCPBridge& bridge_;
  std::function<void(const QString&)> setClipboard_;
  QString copied_;
  QAbstractButton* switch_;
  QLabel* title_;
  QLabel* failure_;
  QWidget* rows_;
  QLabel* token_;
  QLabel* endpoint_;
  QHash<QString, QAbstractButton*> buttons_;
  QHash<QString, QString> idleLabels_;
};
