#pragma once
// Message boxes and input boxes behind one interface: the gui shows them,
// tests answer them.
#include <QString>

namespace kestrel::platform {

enum class MsgKind { Info, Warning, Error, Confirmation };
enum class MsgButtons { Ok, OkCancel, YesNo };
enum class MsgResult { Ok, Cancel, Yes, No };

class IDialogs {
public:
    virtual ~IDialogs() = default;
    // A modal message; returns the button the user chose.
    virtual MsgResult message(const QString &text, MsgKind kind = MsgKind::Info,
                              MsgButtons buttons = MsgButtons::Ok) = 0;
    // A modal input box; false when the user cancelled.
    virtual bool inputText(const QString &title, const QString &prompt, QString *value) = 0;
    // A folder browser starting at *folder with an explaining text; false
    // when the user cancelled.
    virtual bool chooseFolder(const QString &text, QString *folder) { return false; }
    // A file dialog for an existing file, starting at *path, showing the
    // files that match filter ("Programs (*)"); false when cancelled.
    virtual bool chooseFile(const QString &text, const QString &filter, QString *path) { return false; }
};

} // namespace kestrel::platform
