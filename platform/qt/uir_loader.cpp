#include "platform/qt/uir_loader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUiLoader>
#include <QWidget>
#include <QXmlStreamReader>

#include "platform/platform.h"
#include "platform/qt/mvcanvas.h"
#include "platform/qt/mvgraph.h"
#include "platform/qt/mvtoggle.h"
#include "platform/qt/numeric_controls.h"

namespace morvane::qt {
namespace {

// Creates our own classes by name; everything else is Qt's.
class MvUiLoader : public QUiLoader {
 public:
  QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
    QWidget* widget = nullptr;
    if (className == QLatin1String("MvGraph")) {
      widget = new MvGraph(parent);
    } else if (className == QLatin1String("MvCanvas")) {
      widget = new MvCanvas(parent);
    } else if (className == QLatin1String("MvToggle")) {
      widget = new MvToggle(parent);
    } else if (className == QLatin1String("QSpinBox")) {
      widget = new MvSpinBox(parent);
    } else if (className == QLatin1String("QDoubleSpinBox")) {
      widget = new MvDoubleSpinBox(parent);
    } else {
      return QUiLoader::createWidget(className, parent, name);
    }
    widget->setObjectName(name);
    return widget;
  }
};

// Qt's form loader trusts the form: a layout of a class it does not know leaves it working
// on a null layout, and a crash follows. Only well-formed XML whose every widget and layout
// class the loader can make is handed to it.
bool UsesKnownClasses(const QByteArray& form, const QUiLoader& loader) {
  const QStringList widgets =
      loader.availableWidgets() + QStringList{QStringLiteral("MvGraph"), QStringLiteral("MvCanvas"),
                                              QStringLiteral("MvToggle")};
  const QStringList layouts = loader.availableLayouts();
  QXmlStreamReader xml(form);
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    const QStringView cls = xml.attributes().value(QLatin1String("class"));
    if (xml.name() == QLatin1String("widget") && !widgets.contains(cls.toString())) return false;
    if (xml.name() == QLatin1String("layout") && !layouts.contains(cls.toString())) return false;
  }
  return !xml.hasError();
}

bool readable(const QString& path) {
  const QFileInfo info(path);
  return info.isFile() && info.isReadable();
}

}  // namespace

QString ResolveResourceFile(const QString& file) {
  if (file.isEmpty()) return {};
  if (file.contains(QLatin1Char('/'))) return readable(file) ? file : QString();
  QStringList folders;
  if (QCoreApplication::instance() != nullptr) {
    folders << QCoreApplication::applicationDirPath();
  }
  folders << QStringLiteral(MORVANE_DATA_DIR);
  for (const QString& folder : folders) {
    const QString candidate = QDir(folder).filePath(file);
    if (readable(candidate)) return candidate;
  }
  return {};
}

std::unique_ptr<QWidget> LoadResourcePanel(const QString& file, int resource, int* error) {
  *error = UI_ERR_FILE;
  const QString path = ResolveResourceFile(file);
  if (path.isEmpty()) return nullptr;
  QFile in(path);
  if (!in.open(QIODevice::ReadOnly)) return nullptr;
  MvUiLoader loader;
  const QByteArray bytes = in.readAll();
  if (in.error() != QFileDevice::NoError || !UsesKnownClasses(bytes, loader)) return nullptr;
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  std::unique_ptr<QWidget> form(loader.load(&buffer, nullptr));
  if (!form) return nullptr;

  *error = UI_ERR_RESOURCE;
  for (QObject* child : form->children()) {
    auto* panel = qobject_cast<QWidget*>(child);
    if (panel == nullptr) continue;
    bool ok = false;
    const int number = panel->property("resource").toInt(&ok);
    if (!ok || number != resource) continue;
    const QSize size = panel->geometry().size();
    panel->setParent(nullptr);
    panel->resize(size);
    // The geometry's position is Designer's, not a place on the screen: the window
    // manager places the window (at 0,0 its title bar would be off the screen).
    panel->setAttribute(Qt::WA_Moved, false);
    *error = UI_OK;
    return std::unique_ptr<QWidget>(panel);
  }
  return nullptr;
}

}  // namespace morvane::qt
