/*
 * Tracks the active sheet of a page control. Tab clicks and the first sheet's constructor both go
 * through setActivePage(), which notifies the view before running onChange.
 */
#include "ui/pages.h"

namespace ui {

void PageControl::setActivePage(TabSheet* page) {
    if (page == active_) return;
    active_ = page;
    notify();
    guard(onChange);
}

TabSheet::TabSheet(PageControl* parent, std::string name, std::string caption) : Control(parent, std::move(name)) {
    setCaption(std::move(caption));
    if (!parent->activePage()) parent->setActivePage(this);
}

void TabSheet::setTabVisible(bool visible) {
    if (visible == tabVisible_) return;
    tabVisible_ = visible;
    notify();
}

void TabSheet::userSelect() {
    // A hidden tab only blocks the user; setActivePage() still accepts its sheet.
    if (tabVisible_ && pageControl()->usable()) pageControl()->setActivePage(this);
}

}  // namespace ui
