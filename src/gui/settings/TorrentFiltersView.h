#pragma once
// The per-anime torrent filters of the settings window: one row per anime of
// the list with its release group, extra words and discard words; editing a
// row stores it at once.
#include <QList>
#include <QWidget>
#include <functional>

class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace kestrel {

class IShell;
class TPlgTorrents;
class TPluginEngine;
class TSettings;

struct TorrentFilterAnime {
    int id = 0;
    QString name;
    int status = 0; // 1 watching, 2 completed, 3 on hold, 4 dropped, 6 plan to watch
    bool airing = false;
};

class TTorrentFiltersView : public QWidget {
    Q_OBJECT
public:
    TTorrentFiltersView(TSettings &settings, TPluginEngine &engine, IShell *shell,
                        std::function<QList<TorrentFilterAnime>()> anime, QWidget *parent = nullptr);
    // The rows again, from the list, the stored filters and the show options.
    // No rows (the list is gone).
    void clear();
    void rebuild();
    // Asks the three fields with the current ones as defaults and stores them.
    bool editRow(int id);
    // Clears the filter of one anime, or (after asking) of every anime.
    bool clearRow(int id);
    void clearAll();
    QTreeWidget *tree() const { return m_tree; }
    QTreeWidgetItem *row(int id) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The torrents plugin, which keeps the filters; null (and said) when off.
    TPlgTorrents *torrents() const;
    bool store(TPlgTorrents &plugin, int id, const QString &groups, const QString &extra, const QString &excluded);
    void applyTextFilter();
    void showRow(QTreeWidgetItem *item, const QString &groups, const QString &extra, const QString &excluded);

    TSettings &m_settings;
    TPluginEngine &m_engine;
    IShell *m_shell;
    std::function<QList<TorrentFilterAnime>()> m_anime;
    QTreeWidget *m_tree;
    QLineEdit *m_filter;
};

} // namespace kestrel
