#include "support/ScriptedDialogs.h"

namespace kestrel::test {

platform::MsgResult ScriptedDialogs::message(const QString &text, platform::MsgKind, platform::MsgButtons buttons)
{
    shown << text;
    if (onAsk)
        onAsk(text);
    if (!results.empty()) {
        const auto r = results.front();
        results.pop_front();
        return r;
    }
    return buttons == platform::MsgButtons::YesNo ? platform::MsgResult::Yes : platform::MsgResult::Ok;
}

bool ScriptedDialogs::inputText(const QString &, const QString &prompt, QString *value)
{
    prompts << prompt;
    if (onAsk)
        onAsk(prompt);
    if (inputs.empty())
        return false;
    *value = inputs.front();
    inputs.pop_front();
    return true;
}

bool ScriptedDialogs::chooseFolder(const QString &text, QString *folder)
{
    folderTexts << text;
    if (folders.empty())
        return false;
    *folder = folders.front();
    folders.pop_front();
    return true;
}

bool ScriptedDialogs::chooseFile(const QString &text, const QString &, QString *path)
{
    fileTexts << text;
    if (files.empty())
        return false;
    *path = files.front();
    files.pop_front();
    return true;
}

bool ScriptedDialogs::openUrl(const QUrl &url)
{
    opened << url;
    return urlOpener ? urlOpener(url) : true;
}

} // namespace kestrel::test
