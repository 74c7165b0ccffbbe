#pragma once
// The list updates that wait for the service, with a way to try one again
// or to give it up.
#include <QDialog>
#include <functional>

class QListWidget;
class QPushButton;

namespace kestrel {

class TPlgMALUpdates;

class TStuckUpdatesDialog : public QDialog {
    Q_OBJECT
public:
    // engine: found again at every use, since it may be unloaded meanwhile.
    explicit TStuckUpdatesDialog(std::function<TPlgMALUpdates *()> engine, QWidget *parent = nullptr);
    void refresh();
    QListWidget *list() const { return m_list; }
    void dropSelected();
    void retrySelected();

private:
    int selectedId() const;
    // Widens the dialog to its longest entry.
    void fitEntries();

    std::function<TPlgMALUpdates *()> m_engine;
    QListWidget *m_list = nullptr;
    QPushButton *m_drop = nullptr;
    QPushButton *m_retry = nullptr;
};

// One line of the list: "Title #5 (kept: HTTP 404: ...)".
QString DescribeQueuedUpdate(const struct TQueuedUpdate &e);

} // namespace kestrel
