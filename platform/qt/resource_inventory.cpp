#include "platform/qt/resource_inventory.h"

#include <QFile>
#include <QXmlStreamReader>

namespace morvane::qt {
namespace {

// The properties of one <widget> element that matter here.
struct WidgetProps {
  std::string className;
  std::string objectName;
  std::optional<int> resource;
  std::optional<int> ctrlId;
  std::string constName;
  std::string callback;
  std::string title;
};

// Reads the value of a <property> element: its first child's text.
QString propertyValue(QXmlStreamReader& xml) {
  QString value;
  while (xml.readNextStartElement()) {
    value = xml.readElementText(QXmlStreamReader::IncludeChildElements);
  }
  return value;
}

void readWidget(QXmlStreamReader& xml, int depth, ResourceInventory& out,
                std::optional<std::size_t> panel);

// Reads the widgets inside a <layout> or <item>: they are children of the
// widget that holds the layout, at the same depth as its direct children.
void readLayout(QXmlStreamReader& xml, int childDepth, ResourceInventory& out,
                std::optional<std::size_t> panel) {
  while (xml.readNextStartElement()) {
    if (xml.name() == QLatin1String("widget")) {
      readWidget(xml, childDepth, out, panel);
    } else if (xml.name() == QLatin1String("layout") || xml.name() == QLatin1String("item")) {
      readLayout(xml, childDepth, out, panel);
    } else {
      xml.skipCurrentElement();
    }
  }
}

// Reads one <widget> (the reader stands on its start) and everything inside.
// depth 0 is the form, 1 a panel, deeper a control or a decoration. `panel`
// indexes the panel being read, if any.
void readWidget(QXmlStreamReader& xml, int depth, ResourceInventory& out,
                std::optional<std::size_t> panel) {
  WidgetProps props;
  props.className = xml.attributes().value(QLatin1String("class")).toString().toStdString();
  props.objectName = xml.attributes().value(QLatin1String("name")).toString().toStdString();
  bool recorded = false;
  // Designer writes a widget's properties before its children: the panel or
  // control is recorded at its first child (or its end).
  const auto record = [&] {
    if (recorded) return;
    recorded = true;
    if (depth == 1 && props.resource) {
      out.panels.push_back(ResourcePanel{*props.resource, props.constName, props.title, {}});
      panel = out.panels.size() - 1;
    } else if (depth >= 2 && panel && props.ctrlId) {
      out.panels[*panel].controls.push_back(ResourceControl{
          props.className, props.objectName, *props.ctrlId, props.constName, props.callback});
    }
  };
  while (xml.readNextStartElement()) {
    if (xml.name() == QLatin1String("property")) {
      const QString prop = xml.attributes().value(QLatin1String("name")).toString();
      const QString value = propertyValue(xml);
      if (prop == QLatin1String("resource")) props.resource = value.toInt();
      if (prop == QLatin1String("ctrlId")) props.ctrlId = value.toInt();
      if (prop == QLatin1String("constName")) props.constName = value.toStdString();
      if (prop == QLatin1String("callback")) props.callback = value.toStdString();
      if (prop == QLatin1String("windowTitle")) props.title = value.toStdString();
    } else if (xml.name() == QLatin1String("widget")) {
      record();
      readWidget(xml, depth + 1, out, panel);
    } else if (xml.name() == QLatin1String("layout")) {
      record();
      readLayout(xml, depth + 1, out, panel);
    } else {
      xml.skipCurrentElement();
    }
  }
  record();
}

}  // namespace

std::optional<ResourceInventory> ReadResourceInventory(const std::string& path,
                                                       std::string* error) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) {
    if (error != nullptr) *error = "cannot open " + path;
    return std::nullopt;
  }
  QXmlStreamReader xml(&file);
  if (!xml.readNextStartElement() || xml.name() != QLatin1String("ui")) {
    if (error != nullptr) *error = path + " is not a Designer form";
    return std::nullopt;
  }
  ResourceInventory inventory;
  bool sawForm = false;
  while (xml.readNextStartElement()) {
    if (xml.name() == QLatin1String("widget") && !sawForm) {
      sawForm = true;
      readWidget(xml, 0, inventory, std::nullopt);
    } else {
      xml.skipCurrentElement();
    }
  }
  if (xml.hasError() || !sawForm) {
    if (error != nullptr) {
      *error = path + ": " + (xml.hasError() ? xml.errorString().toStdString() : "no form");
    }
    return std::nullopt;
  }
  return inventory;
}

}  // namespace morvane::qt
