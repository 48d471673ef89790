#pragma once
// Page control with tab sheets; a sheet's tab can be hidden.
#include "ui/control.h"

namespace ui {

class TabSheet;

class PageControl : public Control {
public:
    using Control::Control;
    std::string_view kind() const override { return "PageControl"; }
    TabSheet* activePage() const { return active_; }
    void setActivePage(TabSheet* page);
    Handler onChange;

private:
    TabSheet* active_ = nullptr;
};

class TabSheet : public Control {
public:
    TabSheet(PageControl* parent, std::string name, std::string caption);
    std::string_view kind() const override { return "TabSheet"; }
    PageControl* pageControl() const { return static_cast<PageControl*>(parent()); }
    bool tabVisible() const { return tabVisible_; }
    void setTabVisible(bool visible);
    // A user click on the tab.
    void userSelect();

private:
    bool tabVisible_ = true;
};

}  // namespace ui
