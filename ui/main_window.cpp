/*
 * Installs an event filter on the main panel's Qt widget that turns a close request into
 * QuitUserInterface(0) and ignores the close itself. The filter is parented to that widget, so Qt
 * deletes it along with the window.
 */
#include "ui/main_window.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

#include "platform/platform.h"
#include "platform/qt/qt_backend.h"

namespace morvane {
namespace {

class CloseToQuit : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close) {
      QuitUserInterface(0);
      event->ignore();  // the panel is discarded when the loop has ended
      return true;
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

void QuitWhenMainWindowCloses(int mainPanel) {
  QWidget* window = qt::PanelWidget(mainPanel);
  if (window == nullptr) return;
  window->installEventFilter(new CloseToQuit(window));
}

}  // namespace morvane
