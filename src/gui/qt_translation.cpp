/*
 * Keeps one Qt translator in step with the ticked language item of the desktop's menus. A change
 * of a listed item runs follow(), which scans the forms afresh and calls use() only when the
 * wanted language differs from the recorded one.
 */
#include "gui/qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <array>
#include <string_view>

#include "ui/ui.h"

namespace gui {

namespace {

// The menu items that choose a language Qt has a translation of, with its file's language.
struct LanguageItem {
    std::string_view item;
    const char* language;
};
constexpr std::array kLanguageItems{LanguageItem{"Italian1", "it"}};

QString translationsFolder() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

}  // namespace

QtTranslation::QtTranslation(ui::Desktop& desktop) : desktop_(desktop) {
    for (ui::Form* form : desktop_.forms())
        for (const auto& row : kLanguageItems)
            if (auto* item = dynamic_cast<ui::MenuItem*>(form->find(row.item)))
                // The models outlive this object: a change after it is gone finds the flag down.
                item->changed.connect([this, alive = std::weak_ptr<bool>(alive_)] {
                    if (!alive.expired()) follow();
                });
    // An item may be ticked already, and no change would announce it.
    follow();
}

QtTranslation::~QtTranslation() {
    use(QString());
}

bool QtTranslation::available(const QString& language) {
    QTranslator probe;
    return probe.load(QLatin1String("qtbase_") + language, translationsFolder());
}

void QtTranslation::follow() {
    // Stays empty, for English, when no listed item is ticked; if several are, the last one found
    // wins.
    QString wanted;
    for (ui::Form* form : desktop_.forms())
        for (const auto& row : kLanguageItems)
            if (auto* item = dynamic_cast<ui::MenuItem*>(form->find(row.item)); item && item->checked())
                wanted = QLatin1String(row.language);
    if (wanted != language_) use(wanted);
}

void QtTranslation::use(const QString& language) {
    // Uninstalled before it is freed, as the application holds only a bare pointer to it.
    if (translator_) {
        QCoreApplication::removeTranslator(translator_.get());
        translator_.reset();
    }
    // Recorded before the load, so follow() does not retry a missing file while the same item
    // stays ticked.
    language_ = language;
    if (language.isEmpty()) return;
    auto translator = std::make_unique<QTranslator>();
    // "it" loads qtbase_it; on failure nothing is installed.
    if (!translator->load(QLatin1String("qtbase_") + language, translationsFolder())) return;
    QCoreApplication::installTranslator(translator.get());
    translator_ = std::move(translator);
}

}  // namespace gui
