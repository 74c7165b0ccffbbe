#pragma once
// The torrents window: what the last check found, grouped by feed category,
// the countdown to the next check, and the log of handed-over releases.
// Double click fetches a row, right click discards it, middle click opens
// the anime's page.
#include <QColor>
#include <QWidget>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QSystemTrayIcon;
class QTreeWidget;
class QTreeWidgetItem;

namespace kestrel {

class TPlgTorrents;

class TTorrentsWindow : public QWidget {
    Q_OBJECT
public:
    // Row colours by group; handled rows are grey.
    static QColor GroupColour(int group);
    static inline const QColor kHandledColour = QColor(128, 128, 128);

    explicit TTorrentsWindow(TPlgTorrents &plugin, QWidget *parent = nullptr);
    ~TTorrentsWindow() override;

    // Opens the settings window on the torrents page.
    std::function<void()> openSettings;

    void RedoRows();
    void RedoLog();
    void RedoCountdown();
    QTreeWidget *rowsView() const { return m_rows; }
    QTreeWidget *logView() const { return m_log; }
    QPushButton *checkButton() const { return m_check; }
    QSystemTrayIcon *trayIcon() const { return m_tray; }
    // The plugin's row of a view item; -1 for a group heading.
    static int rowOf(const QTreeWidgetItem *item);
    void restore();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void act(QTreeWidgetItem *item, Qt::MouseButton button);

    TPlgTorrents &m_plugin;
    QTreeWidget *m_rows = nullptr;
    QTreeWidget *m_log = nullptr;
    QProgressBar *m_countdown = nullptr;
    QLabel *m_countdownLabel = nullptr;
    QPushButton *m_check = nullptr;
    QSystemTrayIcon *m_tray = nullptr;
};

} // namespace kestrel
