// Message boxes, the three-button prompt, the file dialog, the progress
// dialog, the busy cursor and printing.
#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>

#include "platform/qt/file_dialog.h"
#include "platform/qt/progress_dialog.h"
#include "platform/qt/qt_backend_impl.h"

namespace morvane::qt {

QWidget* QtBackend::dialogParent() const {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return QApplication::activeWindow();
}

int QtBackend::messagePopup(const std::string& title, const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(title), QString::fromStdString(text),
                  QMessageBox::Ok, dialogParent());
  box.setTextFormat(Qt::PlainText);  // help texts are shown as they stand
  box.exec();
  return UI_OK;
}

int QtBackend::genericMessagePopup(const std::string& title, const std::string& text,
                                   const std::string labels[3], int focusButton, int enterButton,
                                   int escapeButton) {
  QMessageBox box(QMessageBox::Question, QString::fromStdString(title),
                  QString::fromStdString(text), QMessageBox::NoButton, dialogParent());
  box.setTextFormat(Qt::PlainText);
  QPushButton* buttons[3] = {nullptr, nullptr, nullptr};
  for (int i = 0; i < 3; ++i) {
    if (labels[i].empty()) continue;
    buttons[i] = box.addButton(QString::fromStdString(labels[i]), QMessageBox::AcceptRole);
  }
  // The core has checked that these name buttons that exist.
  box.setDefaultButton(buttons[enterButton - 1]);
  box.setEscapeButton(buttons[escapeButton - 1]);
  if (focusButton != enterButton) {
    QPushButton* focus = buttons[focusButton - 1];
    QMetaObject::invokeMethod(
        focus, [focus] { focus->setFocus(); }, Qt::QueuedConnection);
  }
  box.exec();
  for (int i = 0; i < 3; ++i) {
    if (buttons[i] != nullptr && box.clickedButton() == buttons[i]) return i + 1;
  }
  return escapeButton;
}

void ConfigureFileDialog(QFileDialog& dialog, const Backend::FileRequest& request) {
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setWindowTitle(QString::fromStdString(request.title));
  if (!request.directory.empty()) dialog.setDirectory(QString::fromStdString(request.directory));
  const bool save = request.buttonLabel == VAL_SAVE_BUTTON;
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  const QString typeList = QString::fromStdString(request.typeList);
  // Each pattern of the list is a type of its own; the suffix follows the type chosen.
  const QStringList filters = typeList.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  if (request.restrictExtension) {
    const auto suffixOf = [](const QString& pattern) {
      const qsizetype star = pattern.indexOf(QLatin1Char('.'));
      return star >= 0 ? pattern.mid(star + 1) : QString();
    };
    if (!filters.isEmpty()) dialog.setDefaultSuffix(suffixOf(filters.constFirst()));
    QObject::connect(
        &dialog, &QFileDialog::filterSelected, &dialog,
        [&dialog, suffixOf](const QString& filter) { dialog.setDefaultSuffix(suffixOf(filter)); });
  }
  if (!request.allowMakeDirectory) dialog.setOption(QFileDialog::ReadOnly);
  if (!request.spec.empty()) {
    // The type shown is the one the proposed name has, so a suffix is not swapped for another.
    const QString spec = QString::fromStdString(request.spec);
    for (const QString& filter : filters) {
      const QString end = filter.mid(filter.indexOf(QLatin1Char('.')));
      if (filter.startsWith(QLatin1Char('*')) && spec.endsWith(end, Qt::CaseInsensitive)) {
        dialog.selectNameFilter(filter);
        if (request.restrictExtension) dialog.setDefaultSuffix(end.mid(1));
      }
    }
    dialog.selectFile(spec);
  }
}

bool QtBackend::fileSelectPopup(const FileRequest& request, std::string& path) {
  QFileDialog dialog(dialogParent());
  ConfigureFileDialog(dialog, request);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  path = dialog.selectedFiles().constFirst().toStdString();
  return true;
}

void QtBackend::createProgressDialog(int handle, const std::string& title, const std::string& label,
                                     bool modal, const std::string& cancelLabel) {
  auto dialog =
      std::make_unique<ProgressDialog>(QString::fromStdString(title), QString::fromStdString(label),
                                       modal, QString::fromStdString(cancelLabel), dialogParent());
  dialog->show();
  QCoreApplication::processEvents();
  progress_[handle] = std::move(dialog);
}

bool QtBackend::updateProgressDialog(int handle, int percent) {
  auto it = progress_.find(handle);
  if (it == progress_.end()) return false;
  it->second->setPercent(percent);
  QCoreApplication::processEvents();  // paints, and lets a press of Cancel in
  return it->second->cancelled();
}

void QtBackend::discardProgressDialog(int handle) {
  auto it = progress_.find(handle);
  if (it == progress_.end()) return;
  it->second->hide();
  progress_.erase(it);
}

int QtBackend::setWaitCursor(int busy) {
  if (QApplication::instance() == nullptr) return UI_ERR_NOT_INITIALISED;
  if (busy != 0 && waitCursor_ == 0) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    waitCursor_ = 1;
  } else if (busy == 0 && waitCursor_ != 0) {
    QApplication::restoreOverrideCursor();
    waitCursor_ = 0;
  }
  return UI_OK;
}

int QtBackend::printPanel(int panel, const std::string& fileName, int scaleToPage,
                          int orientation) {
  PanelRec* p = findPanel(panel);
  if (p == nullptr) return UI_ERR_BAD_PANEL;
  QString pdf = QString::fromStdString(fileName);
  std::unique_ptr<QPrinter> printer;
  if (pdf.isEmpty()) {
    // Looked up only now: asking the print system costs time.
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
      // No printer: the page goes to a PDF file of the user's choice.
      std::string chosen;
      if (FileSelectPopup("", "panel.pdf", "*.pdf", "Print to PDF File", VAL_SAVE_BUTTON, 0, 1, 1,
                          1, chosen) <= 0) {
        return UI_ERR_PRINT;
      }
      pdf = QString::fromStdString(chosen);
    } else {
      printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    }
  }
  if (!printer) {
    printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(pdf);
  }
  printer->setPageOrientation(orientation == VAL_LANDSCAPE ? QPageLayout::Landscape
                                                           : QPageLayout::Portrait);
  printer->setDocName(p->widget->windowTitle());
  const QPixmap picture = p->widget->grab();
  QPainter painter;
  if (!painter.begin(printer.get())) return UI_ERR_PRINT;
  const QRect page = painter.viewport();
  QSizeF size = picture.size();
  if (scaleToPage != 0) {
    size.scale(page.size(), Qt::KeepAspectRatio);
  } else {
    // Natural size: screen pixels at the printer's resolution.
    const double factor = printer->resolution() / std::max(1.0, double(p->widget->logicalDpiX()));
    size *= factor;
  }
  painter.drawPixmap(QRectF(QPointF(0, 0), size), picture, QRectF(picture.rect()));
  return painter.end() ? UI_OK : UI_ERR_PRINT;
}

}  // namespace morvane::qt
