#include "ui/session.h"

#include <QDir>
#include <QSettings>
#include <QWidget>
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
    window->restoreGeometry(store.value(kGeometryKey).toByteArray());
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
