// The progress dialog: title, label, a bar, and a Cancel button only when it
// has a label. Without one, neither Escape nor the window's close box
// cancels; with one, both count as pressing Cancel.
//
// A modal one holds the rest of the program still while its job runs, as a
// modal window would, with one difference: a window's close box is not lost.
// The window closes once the job has ended and the dialog is gone, and closing
// the window the job runs over cancels the job (when it can be cancelled).
// (A window blocked by an application-modal window never hears its close box.)
#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>

class QLabel;
class QProgressBar;
class QPushButton;

namespace morvane::qt {

class ProgressDialog : public QDialog {
  Q_OBJECT
 public:
  ProgressDialog(const QString& title, const QString& label, bool modal, const QString& cancelLabel,
                 QWidget* parent);
  ~ProgressDialog() override;

  void setPercent(int percent);
  bool cancelled() const { return cancelled_; }
  QPushButton* cancelButton() const { return cancel_; }
  QProgressBar* bar() const { return bar_; }
  /// True while it holds the rest of the program still.
  bool holdsInput() const { return holding_; }
  /// The windows that asked to close while it was up: closed when it goes.
  int closesHeld() const { return static_cast<int>(closeAfter_.size()); }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool passes(QObject* watched) const;

  QProgressBar* bar_;
  QPushButton* cancel_ = nullptr;
  bool cancelled_ = false;
  bool holding_ = false;
  QPointer<QWidget> owner_;  // the window it was opened over
  QList<QPointer<QWidget>> closeAfter_;
};

}  // namespace morvane::qt
