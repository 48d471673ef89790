#pragma once
// Qt's own texts (the buttons of a message box, the standard dialogs) in the interface's language.
#include <QString>
#include <QTranslator>
#include <memory>

namespace ui {
class Desktop;
}

namespace gui {

// Follows the language items of the desktop's menus: while one that has a Qt translation is
// ticked, Qt's translation of that language is installed; otherwise Qt speaks English, its own
// language. A translation that is not installed leaves Qt's English texts.
class QtTranslation {
public:
    explicit QtTranslation(ui::Desktop& desktop);
    ~QtTranslation();
    QtTranslation(const QtTranslation&) = delete;
    QtTranslation& operator=(const QtTranslation&) = delete;

    // The language whose translation is in use ("it"), empty for English.
    const QString& language() const { return language_; }
    // Whether Qt's translation of language is installed on this system.
    static bool available(const QString& language);

private:
    void use(const QString& language);
    void follow();

    ui::Desktop& desktop_;
    std::unique_ptr<QTranslator> translator_;
    QString language_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace gui
