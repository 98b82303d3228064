#include "UI/Common/ColumnSlot.h"

#include <QVBoxLayout>

ColumnSlot::ColumnSlot(const QString& name, QWidget* parent) : QWidget(parent) {
  setObjectName(name);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

void ColumnSlot::setContent(QWidget* content) {
  if (content_ == content) return;
  delete content_;
  content_ = content;
  if (content) layout()->addWidget(content);
  updateGeometry();
}
