#pragma once
// How the settings window shows the settings: its pages and the keys each
// edits, the control that edits a key (named after the key), the kind of
// that control, and the checks a typed value passes before it is stored.
#include "core/Plugins.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>

namespace kestrel {

enum class ControlKind {
    Check,  // flag
    Radio,  // flag, one of an exclusive group
    Toggle, // flag, a button's down state
    Combo,  // integer: item index (Sys_Language: item text)
    Slider, // integer
    Spin,   // integer
    Edit,   // text
    Secret, // text typed hidden
};

struct ControlShape {
    ControlKind kind = ControlKind::Edit;
    QString caption;
    QStringList items;    // Combo
    int min = 0, max = 0; // Slider, Spin
    QString group;        // Radio: the exclusive group
};

struct SettingsPageDesc {
    QString name;    // object name of the page, "Page" + name
    QString caption; // group box caption
    QStringList keys;
    QStringList tabs; // inner tab captions, when the page has them
};

// A button of the Plugins page: left click switches, right click opens `page`.
struct PluginButtonDesc {
    QString caption;
    Plugins id;
    QString page;
};

// Control name of a key: "Opt_" as "Options_", "PlgOpt_" as "PluginOptions_",
// "PlugPanel" as "PlugButton", with the fixed exceptions. Empty for keys no
// control edits by name.
QString ControlNameForKey(const QString &key);
// The inverse; empty when the name is no key's control.
QString KeyForControlName(const QString &control);

const std::vector<SettingsPageDesc> &SettingsPages();
const SettingsPageDesc *SettingsPage(const QString &name);
const std::vector<PluginButtonDesc> &PluginButtons();
// The PlugPanel key a plugin button stands for.
QString PluginButtonKey(const PluginButtonDesc &button);

ControlShape ControlShapeForKey(const QString &key);
// Keys of the settings file that no control of the window edits.
QStringList KeysWithoutControl();

// The four list boxes and the list files they hold.
struct SettingsListBox {
    QString control;
    QString list;
};
const std::vector<SettingsListBox> &SettingsListBoxes();

// The items of the sound drop-downs, 0 "No Sound" to 21 "-> Custom Sound".
QStringList SoundItems();
// Lines of the supported players list, "NN# Name".
QStringList SupportedPlayers();

// Checks the values about to be stored (key -> value, as the window holds
// them). Returns key -> message for every bad value; empty when all are fine.
// Folders that must exist and do not are created when createFolders is set;
// a folder that cannot be created is a bad value.
QMap<QString, QString> ValidateSettings(const std::function<QVariant(const QString &key)> &valueOf, bool createFolders);

} // namespace kestrel
