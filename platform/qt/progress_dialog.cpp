#include "platform/qt/progress_dialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace morvane::qt {

ProgressDialog::ProgressDialog(const QString& title, const QString& label, bool modal,
                               const QString& cancelLabel, QWidget* parent)
    : QDialog(parent), bar_(new QProgressBar(this)) {
  setWindowTitle(title);
  setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(label, this));
  bar_->setRange(0, 100);
  bar_->setValue(0);
  bar_->setMinimumWidth(320);
  layout->addWidget(bar_);
  if (!cancelLabel.isEmpty()) {
    cancel_ = new QPushButton(cancelLabel, this);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(cancel_);
    layout->addLayout(row);
    connect(cancel_, &QPushButton::clicked, this, [this] { cancelled_ = true; });
  }
}

void ProgressDialog::setPercent(int percent) {
  bar_->setValue(percent);
}

void ProgressDialog::closeEvent(QCloseEvent* event) {
  // The dialog stays until its owner discards it.
  if (cancel_ != nullptr) cancelled_ = true;
  event->ignore();
}

void ProgressDialog::reject() {
  if (cancel_ != nullptr) cancelled_ = true;
}

}  // namespace morvane::qt
