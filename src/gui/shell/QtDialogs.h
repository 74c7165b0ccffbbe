#pragma once
// Plain Qt message boxes, input boxes and folder browsers; text is always
// shown as plain text.
#include "platform/Dialogs.h"

namespace kestrel::gui {

class QtDialogs : public platform::IDialogs {
public:
    platform::MsgResult message(const QString &text, platform::MsgKind kind, platform::MsgButtons buttons) override;
    bool inputText(const QString &title, const QString &prompt, QString *value) override;
    bool chooseFolder(const QString &text, QString *folder) override;
    bool chooseFile(const QString &text, const QString &filter, QString *path) override;
};

} // namespace kestrel::gui
