#include "ui/session.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <filesystem>

#include "platform/qt/qt_backend.h"
#include "ui/ui_state.h"

namespace morvane {
namespace {

constexpr const char* kFolderKey = "lastFolder";
constexpr const char* kGeometryKey = "mainWindowGeometry";

QSettings Store() {
  return QSettings(QStringLiteral("Morvane"), QStringLiteral("Morvane"));
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The newest of the files chosen in this run: a file's time stamp tells which.
std::filesystem::file_time_type Stamp(const std::string& path) {
  std::error_code error;
  const auto t = std::filesystem::last_write_time(path, error);
  return error ? std::filesystem::file_time_type::min() : t;
}

// A geometry saved on a larger screen, or on a screen that is gone, would put part of
// the window (and its command buttons) out of reach: it is brought inside the available
// area of the screen it falls on, shrunk to that area if it is larger (not below the
// window's minimum size), with room for its frame.
void KeepOnScreen(QWidget* window) {
  QRect g = window->geometry();
  QScreen* screen = QGuiApplication::screenAt(g.center());
  if (screen == nullptr) screen = QGuiApplication::screenAt(g.topLeft());
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  // The window manager's frame goes around the geometry: before the window is first shown
  // its size is unknown, so room is kept for a title bar and thin borders where the screen
  // has it.
  QMargins frame(window->geometry().left() - window->frameGeometry().left(),
                 window->geometry().top() - window->frameGeometry().top(),
                 window->frameGeometry().right() - window->geometry().right(),
                 window->frameGeometry().bottom() - window->geometry().bottom());
  if (frame.isNull()) {
    const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    frame = QMargins(4, title + 4, 4, 4);
  }
  const QRect screenArea = screen->availableGeometry();
  QRect area = screenArea.marginsRemoved(frame);
  if (window->minimumWidth() > area.width()) {
    area.setLeft(screenArea.left());
    area.setRight(screenArea.right());
  }
  if (window->minimumHeight() > area.height()) {
    area.setTop(screenArea.top());
    area.setBottom(screenArea.bottom());
  }
  g.setWidth(std::max(std::min(g.width(), area.width()), window->minimumWidth()));
  g.setHeight(std::max(std::min(g.height(), area.height()), window->minimumHeight()));
  // The right and bottom edges first, so a window larger than the area keeps its top left
  // corner (title bar and first controls) in view.
  if (g.right() > area.right()) g.moveRight(area.right());
  if (g.bottom() > area.bottom()) g.moveBottom(area.bottom());
  if (g.left() < area.left()) g.moveLeft(area.left());
  if (g.top() < area.top()) g.moveTop(area.top());
  if (g != window->geometry()) window->setGeometry(g);
}

}  // namespace

std::string LastFolderUsed() {
  const UiState& s = State();
  const SaveState initial = InitialSaveState();
  std::string newest;
  auto when = std::filesystem::file_time_type::min();
  const auto consider = [&](const std::string& path, const std::string& start) {
    if (path == start) return;
    const auto t = Stamp(path);
    if (newest.empty() || t > when) {
      newest = path;
      when = t;
    }
  };
  consider(s.files.fileName1, initial.fileName1);
  consider(s.files.fileName2, initial.fileName2);
  consider(s.paramsFile, InitialParamsFile());
  return FolderOf(newest);
}

void RestoreSession(int mainPanel) {
  QSettings store = Store();
  const std::string folder = store.value(kFolderKey).toString().toStdString();
  if (!folder.empty() && QDir(QString::fromStdString(folder)).exists()) {
    UiState& s = State();
    s.files.fileName1 = folder + NameOf(s.files.fileName1);
    s.files.fileName2 = folder + NameOf(s.files.fileName2);
    s.paramsFile = folder + NameOf(s.paramsFile);
  }
  if (QWidget* window = qt::PanelWidget(mainPanel)) {
    if (window->restoreGeometry(store.value(kGeometryKey).toByteArray())) KeepOnScreen(window);
  }
}

void SaveSession(int mainPanel) {
  QSettings store = Store();
  const std::string folder = LastFolderUsed();
  if (!folder.empty()) store.setValue(kFolderKey, QString::fromStdString(folder));
  if (QWidget* window = qt::PanelWidget(mainPanel)) {
    store.setValue(kGeometryKey, window->saveGeometry());
  }
}

}  // namespace morvane
