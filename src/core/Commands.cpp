/*
 * Keeps a table of commands keyed by base name and runs them as "Name" or "Name:argument", split
 * at the first colon. Every change to the table emits changed so views can read captions and
 * enabled states again.
 */
#include "core/Commands.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCommands, "kestrel.commands")

namespace kestrel {

void TCommands::insert(const QString &name, Command command)
{
    m_commands.insert(name, std::move(command));
    emit changed();
}

void TCommands::remove(const QString &name)
{
    // Emits changed only when something was actually removed.
    if (m_commands.remove(name))
        emit changed();
}

void TCommands::clear()
{
    m_commands.clear();
    emit changed();
}

QString TCommands::baseName(const QString &name)
{
    // Splits at the first colon only: "OpenFolder:/a:b" gives base "OpenFolder" and argument
    // "/a:b".
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    return colon < 0 ? name : name.left(colon);
}

QString TCommands::argument(const QString &name)
{
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : name.mid(colon + 1);
}

bool TCommands::registered(const QString &name) const
{
    return m_commands.contains(baseName(name));
}

bool TCommands::enabled(const QString &name) const
{
    const auto it = m_commands.constFind(baseName(name));
    // A command with no action counts as disabled. An empty enabled test counts as always enabled.
    return it != m_commands.cend() && it->action && (!it->enabled || it->enabled(argument(name)));
}

QString TCommands::caption(const QString &name) const
{
    // An unknown name gives the empty caption of a default Command.
    return m_commands.value(baseName(name)).caption;
}

const TCommands::Command *TCommands::find(const QString &name) const
{
    const auto it = m_commands.constFind(baseName(name));
    // The pointer points into the hash and stays valid only until the table next changes.
    return it == m_commands.cend() ? nullptr : &*it;
}

QStringList TCommands::names() const
{
    QStringList out = m_commands.keys();
    // QHash keys come in no fixed order, so they are sorted here.
    out.sort();
    return out;
}

bool TCommands::run(const QString &name)
{
    const QString base = baseName(name);
    if (!enabled(name)) {
        qCInfo(lcCommands).noquote() << "command not available:" << base;
        return false;
    }
    // A copy: the action may replace or remove its own command.
    const Action action = m_commands.value(base).action;
    action(argument(name));
    return true;
}

} // namespace kestrel
