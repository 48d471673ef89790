#pragma once
// The status bar's word of what the last action did: the rows a file got, the meters a scan
// found. It has a panel of its own; panel 0 keeps the serial port's state.
#include <cstddef>
#include <string>

#include "app/languages.h"
#include "forms/main_form.h"

namespace app {

inline constexpr std::size_t kReportPanel = 1;

// "14 rows written to " + tail, in the language ticked in the menu.
inline void reportDone(forms::MainForm& f, const CountedText& what, long long count,
                       const std::string& tail) {
    f.StatusBar1.setPanelText(kReportPanel, counted(what, count, f.Italian1.checked()) + tail);
}

}  // namespace app
