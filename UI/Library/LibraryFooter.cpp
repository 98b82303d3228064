#include "UI/Library/LibraryFooter.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "UI/Common/LabeledButton.h"
#include "UI/Common/LibraryGlyphs.h"
#include "UI/Library/LibraryTexts.h"

#include <QHBoxLayout>
#include <QLabel>

LibraryFooter::LibraryFooter(QWidget* parent)
    : QWidget(parent),
      text_(new QLabel(this)),
      button_(new LabeledButton(QorButtonKind::ghost, QSizeF(10, 10), 5, this)) {
  setObjectName(QStringLiteral("libraryFooter"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 8, 12, 8);
  row->setSpacing(10);
  text_->setObjectName(QStringLiteral("libraryStatus"));
  text_->setFont(QorFont::qorMicro());
  QPalette palette = text_->palette();
  palette.setColor(QPalette::WindowText, QorColors::fg45);
  text_->setPalette(palette);
  text_->setTextFormat(Qt::PlainText);
  // A long status (why search by picture is not ready) wraps rather than
  // being cut off at the button.
  text_->setWordWrap(true);
  text_->setMinimumWidth(1);
  text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(text_, 1);
  row->addWidget(button_);
  button_->setObjectName(QStringLiteral("libraryFooterButton"));
  connect(button_, &QAbstractButton::clicked, this, [this] {
    if (project_)
      emit vavozRequested();
    else
      emit revealRequested();
  });
  setProject(false);
}

void LibraryFooter::setProject(bool connected) {
  project_ = true;
  const QString symbol = connected ? QStringLiteral("cloud.fill") : QStringLiteral("cloud");
  button_->setLabel(connected ? QStringLiteral("Vavoz") : QStringLiteral("Connect Vavoz"),
                    [symbol](QPainter& p, const QRectF& box, const QColor& c) {
                      LibraryGlyphs::paintNamed(p, symbol, box, c, 1.3);
                    });
  button_->setToolTip(connected ? QStringLiteral("Vavoz drives")
                                : QStringLiteral("Search and cut from a Vavoz drive"));
}

void LibraryFooter::setSource(const QString& symbol) {
  project_ = false;
  button_->setLabel(LibraryTexts::kShowInFileManager,
                    [symbol](QPainter& p, const QRectF& box, const QColor& c) {
                      LibraryGlyphs::paintNamed(p, symbol, box, c, 1.3);
                    });
  button_->setToolTip(QString());
}

void LibraryFooter::setText(const QString& text) {
  text_->setText(text);
  text_->setToolTip(text);
}

QString LibraryFooter::text() const { return text_->text(); }
