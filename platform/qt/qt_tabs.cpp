// The tab control: a canvas replaced by a QTabWidget whose pages are panels.
#include <QLayout>
#include <QTabBar>
#include <QTabWidget>

#include "platform/qt/mvcanvas.h"
#include "platform/qt/qt_backend_impl.h"

namespace morvane::qt {

// The control's widget is handed back as a QTabWidget only when its record says Tab; otherwise
// null, with *error set by findControl for a missing control or UI_ERR_BAD_CONTROL for another
// kind.
QTabWidget* QtBackend::findTabs(int panel, int tabControl, int* error) {
  ControlRec* c = findControl(panel, tabControl, error);
  if (c == nullptr) return nullptr;
  if (c->kind != CtrlKind::Tab) {
    *error = UI_ERR_BAD_CONTROL;
    return nullptr;
  }
  return static_cast<QTabWidget*>(c->widget.data());
}

// A QTabWidget takes the canvas's place under the same parent and the same control record, so the
// caller's control id keeps working; the id is returned on success.
int QtBackend::tabConvertFromCanvas(int panel, int canvas) {
  int error = 0;
  ControlRec* c = findControl(panel, canvas, &error);
  if (c == nullptr) return error;
  if (c->kind != CtrlKind::Canvas) return UI_ERR_BAD_CONTROL;
  QWidget* old = c->widget;
  QWidget* parent = old->parentWidget();
  auto* tabs = new QTabWidget(parent);
  // The removed front page hands over to its left neighbour.
  tabs->tabBar()->setSelectionBehaviorOnRemove(QTabBar::SelectLeftTab);
  tabs->setObjectName(old->objectName());
  // These are the dynamic properties the resource format gives a control, so the tab control keeps
  // the canvas's id, constant name and callback.
  for (const char* name : {"ctrlId", "constName", "callback"}) {
    tabs->setProperty(name, old->property(name));
  }
  tabs->setGeometry(old->geometry());
  tabs->setSizePolicy(old->sizePolicy());
  tabs->setMinimumSize(old->minimumSize());
  tabs->setMaximumSize(old->maximumSize());
  if (parent != nullptr && parent->layout() != nullptr) {
    // replaceWidget hands back the layout item that held the canvas; deleting it frees that item,
    // not either widget.
    delete parent->layout()->replaceWidget(old, tabs, Qt::FindChildrenRecursively);
  }
  // isHidden copies the canvas's own hidden flag even while its panel is not yet shown, which
  // isVisible would not.
  tabs->setVisible(!old->isHidden());
  delete old;
  c->widget = tabs;
  c->kind = CtrlKind::Tab;
  // 0 stands for no page in front; onTabChanged compares against it.
  c->frontPage = 0;
  // Called again because the record now holds a different widget.
  wireControl(panel, canvas, *c);
  return canvas;
}

// The new front page is stored before the event fires, and the event carries the new page's
// handle, then the old one.
void QtBackend::onTabChanged(int panel, int tabControl) {
  int error = 0;
  ControlRec* c = findControl(panel, tabControl, &error);
  if (c == nullptr) return;
  auto* tabs = static_cast<QTabWidget*>(c->widget.data());
  const int newPage = pageHandleOf(tabs->currentWidget());
  const int oldPage = c->frontPage;
  c->frontPage = newPage;
  // No event when nothing is in front any more, or the same page stays in
  // front while tabs to its left come and go.
  if (newPage != 0 && newPage != oldPage) {
    fire(panel, tabControl, EVENT_TAB_CHANGED, newPage, oldPage);
  }
}

int QtBackend::tabLoadPanel(int panel, int tabControl, const std::string& file, int resource,
                            int* pageHandle) {
  int error = 0;
  // The tab control is checked first, so a bad control loads no panel.
  if (findTabs(panel, tabControl, &error) == nullptr) return error;
  const int page = loadPanel(panel, file, resource);
  if (page < 0) return page;
  *pageHandle = page;
  return tabAddPanel(panel, tabControl, page);
}

int QtBackend::tabAddPanel(int panel, int tabControl, int page) {
  int error = 0;
  QTabWidget* tabs = findTabs(panel, tabControl, &error);
  if (tabs == nullptr) return error;
  PanelRec* p = findPanel(page);
  if (p == nullptr || page == panel) return UI_ERR_BAD_PANEL;
  if (tabs->indexOf(p->widget) >= 0) return UI_OK;  // already a tab
  // The page remembers which panel and tab control host it.
  p->tabHostPanel = panel;
  p->tabControl = tabControl;
  const QString label =
      p->tabLabel.isEmpty() ? QStringLiteral("Page %1").arg(tabs->count() + 1) : p->tabLabel;
  tabs->addTab(p->widget, label);
  return UI_OK;
}

int QtBackend::tabRemovePanel(int panel, int tabControl, int page) {
  int error = 0;
  QTabWidget* tabs = findTabs(panel, tabControl, &error);
  if (tabs == nullptr) return error;
  PanelRec* p = findPanel(page);
  if (p == nullptr) return UI_ERR_BAD_PANEL;
  const int index = tabs->indexOf(p->widget);
  if (index < 0) return UI_OK;  // loaded, but not a tab now
  // The page stays a (hidden) child of the tab control, with its values.
  tabs->removeTab(index);
  return UI_OK;
}

int QtBackend::tabGetAttribute(int panel, int tabControl, int attribute, int* value) {
  int error = 0;
  QTabWidget* tabs = findTabs(panel, tabControl, &error);
  if (tabs == nullptr) return error;
  if (attribute != ATTR_TAB_FRONT_PAGE) return UI_ERR_BAD_ATTRIBUTE;
  *value = pageHandleOf(tabs->currentWidget());
  return UI_OK;
}

int QtBackend::tabSetTabAttribute(int panel, int tabControl, int page, int attribute,
                                  const std::string& text) {
  int error = 0;
  QTabWidget* tabs = findTabs(panel, tabControl, &error);
  if (tabs == nullptr) return error;
  if (attribute != ATTR_TAB_LABEL_TEXT) return UI_ERR_BAD_ATTRIBUTE;
  PanelRec* p = findPanel(page);
  if (p == nullptr) return UI_ERR_BAD_PANEL;
  // The label is kept on the panel even when it is not a tab now, so tabAddPanel uses it later.
  p->tabLabel = QString::fromStdString(text);
  const int index = tabs->indexOf(p->widget);
  if (index >= 0) tabs->setTabText(index, p->tabLabel);
  return UI_OK;
}

}  // namespace morvane::qt
