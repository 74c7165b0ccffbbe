#pragma once
// The log window: the journal in a table and a notes box kept in a file of
// its own. Closing it only hides it; the journal keeps running.
#include <QWidget>

class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTimer;

namespace kestrel {

class TPlgLogging;

class TAnimeLogs : public QWidget {
    Q_OBJECT
public:
    static const QString kDefaultNotes;

    TAnimeLogs(TPlgLogging &plugin, bool alwaysOnTop, QWidget *parent = nullptr);
    ~TAnimeLogs() override; // keeps the notes

    QTableView *table() const { return m_table; }
    QPlainTextEdit *notes() const { return m_notes; }
    QPushButton *clearLogsButton() const { return m_clearLogs; }
    QPushButton *clearNotesButton() const { return m_clearNotes; }
    // Writes the notes box to its file; false when it could not (told in the
    // log). Runs a moment after typing stops, on close and at the end.
    bool saveNotes();
    void showWindow();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    TPlgLogging &m_plugin;
    QTableView *m_table = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    QPushButton *m_clearLogs = nullptr;
    QPushButton *m_clearNotes = nullptr;
    QTimer *m_notesQuiet = nullptr; // keeps the notes soon after typing stops
};

} // namespace kestrel
