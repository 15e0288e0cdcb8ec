// Message boxes, the three-button prompt, the file dialog, the progress
// dialog, the busy cursor and printing.
#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <algorithm>
#include <memory>

#include "platform/file_types.h"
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
  // Each pattern of the list is a type of its own; the ending follows the type chosen.
  const QStringList filters = typeList.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  if (!request.allowMakeDirectory) dialog.setOption(QFileDialog::ReadOnly);
  const std::vector<std::string> endings = TypeEndings(request.typeList);
  const auto suffixOf = [endings](int type) {
    return type >= 0 && static_cast<std::size_t>(type) < endings.size() &&
                   !endings[static_cast<std::size_t>(type)].empty()
               ? QString::fromStdString(endings[static_cast<std::size_t>(type)].substr(1))
               : QString();
  };
  int shown = 0;
  if (!request.spec.empty()) {
    // The type shown is the one the proposed name has, so its ending is not swapped.
    shown = std::max(0, TypeOfName(request.spec, endings));
    if (shown < filters.size()) dialog.selectNameFilter(filters[shown]);
    dialog.selectFile(QString::fromStdString(request.spec));
  }
  if (!request.restrictExtension || !save) return;
  dialog.setDefaultSuffix(suffixOf(shown));

  auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  // Set while typing chooses the type: the name typed stays as it is.
  auto typing = std::make_shared<bool>(false);
  // Choosing a type gives the name that type's ending (the dialog alone would swap only the
  // last part: "a.ome.tif" would become "a.ome.ics").
  QObject::connect(
      &dialog, &QFileDialog::filterSelected, &dialog,
      [&dialog, name, filters, endings, suffixOf, typing](const QString& filter) {
        const int type = static_cast<int>(filters.indexOf(filter));
        dialog.setDefaultSuffix(suffixOf(type));
        if (name == nullptr || type < 0 || *typing) return;
        const std::string stem = WithoutTypeEnding(name->text().toStdString(), endings);
        if (!stem.empty()) {
          name->setText(QString::fromStdString(stem + endings[static_cast<std::size_t>(type)]));
        }
      });
  if (name == nullptr) return;
  // Typing a name with another type's ending chooses that type.
  QObject::connect(
      name, &QLineEdit::textEdited, &dialog,
      [&dialog, name, filters, endings, suffixOf, typing](const QString& text) {
        const int type = TypeOfName(text.toStdString(), endings);
        if (type < 0 || type >= filters.size() || filters[type] == dialog.selectedNameFilter()) {
          return;
        }
        *typing = true;
        dialog.selectNameFilter(filters[type]);
        dialog.setDefaultSuffix(suffixOf(type));
        name->setText(text);  // the dialog may have respelt its ending
        *typing = false;
      });
}

bool QtBackend::fileSelectPopup(const FileRequest& request, std::string& path, int& type) {
  QFileDialog dialog(dialogParent());
  ConfigureFileDialog(dialog, request);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  path = dialog.selectedFiles().constFirst().toStdString();
  type = static_cast<int>(dialog.nameFilters().indexOf(dialog.selectedNameFilter()));
  return true;
}

void QtBackend::createProgressDialog(int handle, const std::string& title, const std::string& label,
                                     bool modal, const std::string& cancelLabel) {
  // Over the window the job runs for: the active one, else the program's own window.
  QWidget* parent = dialogParent();
  if (parent == nullptr) parent = popupOwner(nullptr);
  auto dialog =
      std::make_unique<ProgressDialog>(QString::fromStdString(title), QString::fromStdString(label),
                                       modal, QString::fromStdString(cancelLabel), parent);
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
