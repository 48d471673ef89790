#pragma once
// Message boxes and the standard file and print dialogs.
#include <optional>
#include <string>

namespace platform {

enum class Icon { None, Information, Warning, Error, Question };
enum class Buttons { Ok, YesNo, OkCancel, YesNoCancel };
enum class Answer { Ok, Yes, No, Cancel };

struct MessageBox {
    std::string owner;  // name of the owning window, empty for the application
    std::string text;   // lines separated by '\n'
    std::string caption;
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
};

struct FileDialog {
    std::string owner;
    std::string title;
    std::string folder;    // first folder shown
    std::string fileName;  // proposed name, may hold a folder
    std::string filter;    // "Text Files (*.txt)|*.txt" pairs as the original toolkit wrote them
    std::string defaultExt;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual Answer messageBox(const MessageBox& box) = 0;
    // The chosen file name, or nullopt when cancelled.
    virtual std::optional<std::string> openFile(const FileDialog& dialog) = 0;
    virtual std::optional<std::string> saveFile(const FileDialog& dialog) = 0;
    // The platform's printer choice; false when cancelled.
    virtual bool printSetup() = 0;
};

}  // namespace platform
