/*
 * Hands out the process-wide dialog service: the object given to setDialogs, or else a built-in
 * fallback that logs each message and answers with the refusing button.
 */
#include "platform/Dialogs.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDialogs, "kestrel.dialogs")

namespace kestrel::platform {

namespace {
// Without a shell nobody can answer: refuse what asks, log what tells.
class NoDialogs : public IDialogs {
public:
    MsgResult message(const QString &text, MsgKind, MsgButtons buttons) override
    {
        qCWarning(lcDialogs).noquote() << "no one to show:" << text;
        // OkCancel answers Cancel and YesNo answers No, so nothing that asks for confirmation goes
        // ahead without a shell.
        switch (buttons) {
        case MsgButtons::Ok: return MsgResult::Ok;
        case MsgButtons::OkCancel: return MsgResult::Cancel;
        case MsgButtons::YesNo: return MsgResult::No;
        }
        return MsgResult::Cancel;
    }
    bool inputText(const QString &, const QString &, QString *) override { return false; }
};

IDialogs *g_override = nullptr;
} // namespace

IDialogs &dialogs()
{
    static NoDialogs none;
    // setDialogs(nullptr) brings back the fallback; the installed object is not deleted here and
    // must outlive its use.
    return g_override ? *g_override : none;
}

void setDialogs(IDialogs *d)
{
    g_override = d;
}

} // namespace kestrel::platform
