#pragma once
// The program's named commands: what the menus, the tray menu, the top and
// bar buttons, the settings window's plugin buttons and the hot keys offer.
// Each feature registers its own; a command nobody registered is not there
// and shows disabled.
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <type_traits>

namespace kestrel {

class TCommands : public QObject {
    Q_OBJECT
public:
    // The argument is what follows the first ':' of "Name:argument" (the
    // folder of "OpenFolder:<path>", the plugin of "SwitchPlugin:<key>");
    // empty otherwise.
    using Action = std::function<void(const QString &argument)>;
    using Enabled = std::function<bool(const QString &argument)>;

    struct Command {
        QString caption;
        Action action;
        Enabled enabled; // empty: always
    };

    explicit TCommands(QObject *parent = nullptr) : QObject(parent) {}

    // Registers or replaces a command. The action and the enabled test take
    // the argument or nothing.
    template <typename A, typename E = std::nullptr_t>
    void add(const QString &name, const QString &caption, A action, E enabled = nullptr)
    {
        Action a;
        if constexpr (std::is_invocable_v<A, const QString &>)
            a = std::move(action);
        else
            a = [action = std::move(action)](const QString &) { action(); };
        Enabled e;
        if constexpr (std::is_null_pointer_v<E>)
            e = nullptr;
        else if constexpr (std::is_invocable_v<E, const QString &>)
            e = std::move(enabled);
        else
            e = [enabled = std::move(enabled)](const QString &) { return bool(enabled()); };
        insert(name, Command{caption, std::move(a), std::move(e)});
    }
    void remove(const QString &name);
    // Every command goes (the parts they act on are going).
    void clear();

    bool registered(const QString &name) const;
    // Registered and enabled now, for the argument of "Name:argument".
    bool enabled(const QString &name) const;
    QString caption(const QString &name) const;
    // The command of "Name" or "Name:argument"; none when not registered.
    const Command *find(const QString &name) const;
    QStringList names() const;

    // Runs "Name" or "Name:argument"; false when nobody registered it or it
    // is disabled now.
    bool run(const QString &name);

    // What a disabled item of a feature this build lacks says.
    static QString notBuiltReason() { return QStringLiteral("Not part of this version of Kestrel."); }
    // "SwitchPlugin:<id>": turns a plugin on or off.
    static QString switchPlugin(int pluginId) { return QStringLiteral("SwitchPlugin:") + QString::number(pluginId); }

    // Enabled states may have changed (a plugin loaded, a login ended):
    // views read them again.
    void refresh() { emit changed(); }

signals:
    void changed();

private:
    void insert(const QString &name, Command command);
    static QString baseName(const QString &name);
    static QString argument(const QString &name);
    QHash<QString, Command> m_commands;
};

} // namespace kestrel
