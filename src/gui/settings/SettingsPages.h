#pragma once
// Builds the pages of the settings window.
#include "core/SettingsBinding.h"

#include <QList>
#include <QMap>
#include <QString>
#include <functional>

class QButtonGroup;
class QFormLayout;
class QHBoxLayout;
class QListWidget;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace kestrel {

class IShell;
class TSettingsWindow;

// The add, remove, up and down buttons of a root folder list.
QWidget *RootFolderButtons(QListWidget *roots, IShell *shell, std::function<void()> changed, QWidget *parent);

class TSettingsPagesBuilder {
public:
    explicit TSettingsPagesBuilder(TSettingsWindow &window);
    // The group box of one page, its controls registered with the window.
    QWidget *page(const SettingsPageDesc &desc);

private:
    void addKey(QFormLayout *form, const QString &key);
    void pluginButtons(QWidget *box, QVBoxLayout *layout);
    void extras(const QString &page, const QList<QFormLayout *> &forms);
    QListWidget *listBox(QWidget *parent, const QString &name);
    void ircTools(const QString &page, const QList<QFormLayout *> &forms);
    void styleBuilder(QFormLayout *form);
    // "Browse for ..." buttons beside the keys that hold a program or folder.
    void browseButtons(const QString &page);
    // The help and download links, and the custom sounds folder.
    void links(const QString &page, const QList<QFormLayout *> &forms);
    QPushButton *besideKey(const char *key, const QString &caption, const char *name);
    // Puts a text into a key's edit as if typed.
    static void setText(TSettingsWindow *w, const char *key, const QString &text);

    TSettingsWindow &m_w;
    QMap<QString, QButtonGroup *> m_groups;
    QHBoxLayout *m_pairRow = nullptr; // a row of check boxes with one free place
    QFormLayout *m_pairForm = nullptr;
};

} // namespace kestrel
