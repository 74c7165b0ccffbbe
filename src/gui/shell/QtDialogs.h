#pragma once
// Plain Qt message boxes, input boxes and folder browsers; text is always
// shown as plain text.
#include "platform/Dialogs.h"

#include <functional>

namespace kestrel::gui {

class QtDialogs : public platform::IDialogs {
public:
    platform::MsgResult message(const QString &text, platform::MsgKind kind, platform::MsgButtons buttons) override;
    bool inputText(const QString &title, const QString &prompt, QString *value) override;
    bool chooseFolder(const QString &text, QString *folder) override;
    bool chooseFile(const QString &text, const QString &filter, QString *path) override;
};

// Where the folder picker opens: the folder given when it exists, else the
// user's videos folder, else the home folder.
QString FolderPickerStart(const QString &folder);

// Closes every open popup menu and modal box (a box closed so answers
// Cancel or No); the code that opened it goes on from there.
void CloseModalBoxes();

// Asks nothing once the program is on its way out: each question gets the
// answer of a box closed unanswered (Cancel, No, nothing entered or chosen).
class QuietWhenEnding : public platform::IDialogs {
public:
    QuietWhenEnding(platform::IDialogs &inner, std::function<bool()> ending)
        : m_inner(inner), m_ending(std::move(ending))
    {}
    platform::MsgResult message(const QString &text, platform::MsgKind kind, platform::MsgButtons buttons) override;
    bool inputText(const QString &title, const QString &prompt, QString *value) override;
    bool chooseFolder(const QString &text, QString *folder) override;
    bool chooseFile(const QString &text, const QString &filter, QString *path) override;

private:
    platform::IDialogs &m_inner;
    std::function<bool()> m_ending;
};

} // namespace kestrel::gui
