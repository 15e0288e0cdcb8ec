// The progress dialog: title, label, a bar, and a Cancel button only when it
// has a label. Without one, neither Escape nor the window's close box
// cancels; with one, both count as pressing Cancel.
#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace morvane::qt {

class ProgressDialog : public QDialog {
  Q_OBJECT
 public:
  ProgressDialog(const QString& title, const QString& label, bool modal, const QString& cancelLabel,
                 QWidget* parent);

  void setPercent(int percent);
  bool cancelled() const { return cancelled_; }
  QPushButton* cancelButton() const { return cancel_; }
  QProgressBar* bar() const { return bar_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  QProgressBar* bar_;
  QPushButton* cancel_ = nullptr;
  bool cancelled_ = false;
};

}  // namespace morvane::qt
