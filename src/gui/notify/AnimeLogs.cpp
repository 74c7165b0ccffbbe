/*
 * The log window pairs a read-only table over the logging plugin's journal model with a notes
 * editor saved to the plugin's notes path. The notes are loaded once, at construction, and the
 * default text is used when no file can be read. They are saved two seconds after the last edit by
 * a single-shot timer, and again on close and in the destructor. Closing only hides the window and
 * tells the plugin through windowClosed. Clear Logs asks the model to clear its view, and Clear
 * Notes empties the editor, which in turn restarts the save timer.
 */
#include "gui/notify/AnimeLogs.h"

#include "notify/JournalModel.h"
#include "notify/PlgLogging.h"
#include "platform/FileUtil.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QtDebug>

namespace kestrel {

// The notes box shows this text when there is no notes path or its file cannot be read; the first
// save writes it to the file.
const QString TAnimeLogs::kDefaultNotes = QStringLiteral(
    "You can write your own notes here.\nThis text will be saved so you won't lose it when you close Kestrel.\n");

TAnimeLogs::TAnimeLogs(TPlgLogging &plugin, bool alwaysOnTop, QWidget *parent) : QWidget(parent), m_plugin(plugin)
{
    setObjectName(QStringLiteral("AnimeLogs"));
    setWindowTitle(QStringLiteral("AnimeLogs"));
    setWindowFlag(Qt::Window);
    // Whether the window stays on top is the caller's choice, fixed at construction.
    setWindowFlag(Qt::WindowStaysOnTopHint, alwaysOnTop);
    resize(1128, 731);
    // Centring uses the rect after the resize, so a 1128x731 window is centred on the work area by
    // its middle point.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    auto *tabs = new QTabWidget(this);
    auto *page = new QWidget(tabs);
    tabs->addTab(page, QStringLiteral("Logs"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(tabs);

    m_clearLogs = new QPushButton(QStringLiteral("Clear Logs"), page);
    m_clearLogs->setObjectName(QStringLiteral("Button1"));
    m_clearNotes = new QPushButton(QStringLiteral("Clear Notes"), page);
    m_clearNotes->setObjectName(QStringLiteral("Button10"));
    auto *bar = new QHBoxLayout;
    bar->addWidget(m_clearLogs);
    bar->addWidget(m_clearNotes);
    bar->addStretch(1);

    // Rows of one height and fixed column widths: the view never measures
    // the whole journal, so a long one opens at once.
    m_table = new QTableView(page);
    m_table->setObjectName(QStringLiteral("ListView1"));
    m_table->setModel(plugin.model());
    m_table->setShowGrid(true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Each row is the font height plus 4 pixels, and it never changes.
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 4);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // One width per journal column; the array must hold at least ColumnCount entries.
    const int widths[] = {45, 120, 455, 80, 115};
    for (int c = 0; c < TJournalModel::ColumnCount; ++c)
        m_table->setColumnWidth(c, widths[c]);
    m_table->horizontalHeader()->setStretchLastSection(true);

    m_notes = new QPlainTextEdit(page);
    m_notes->setObjectName(QStringLiteral("Memo1"));
    m_notes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    const QString notesPath = plugin.notesPath();
    bool ok = false;
    const QStringList lines =
        !notesPath.isEmpty() && QFileInfo::exists(notesPath) ? platform::readLines(notesPath, &ok) : QStringList();
    // This runs before textChanged is connected, so loading the notes does not start a save.
    m_notes->setPlainText(ok ? lines.join(QLatin1Char('\n')) : kDefaultNotes);

    auto *layout = new QVBoxLayout(page);
    layout->addLayout(bar);
    // The table gets three parts of the height to every one part for the notes.
    layout->addWidget(m_table, 3);
    layout->addWidget(m_notes, 1);

    connect(m_clearLogs, &QPushButton::clicked, this, [this] { m_plugin.model()->clearView(); });
    // Clearing emits textChanged, so emptied notes are saved after the quiet interval like any
    // edit.
    connect(m_clearNotes, &QPushButton::clicked, m_notes, &QPlainTextEdit::clear);
    m_notesQuiet = new QTimer(this);
    m_notesQuiet->setSingleShot(true);
    m_notesQuiet->setInterval(2000);
    connect(m_notesQuiet, &QTimer::timeout, this, [this] { saveNotes(); });
    // Each change restarts the single-shot timer: edits at 0 s and 1.5 s lead to one save at 3.5
    // s.
    connect(m_notes, &QPlainTextEdit::textChanged, m_notesQuiet, qOverload<>(&QTimer::start));
}

TAnimeLogs::~TAnimeLogs()
{
    // Child widgets are destroyed only after this body runs, so m_notes is still alive here.
    saveNotes();
}

bool TAnimeLogs::saveNotes()
{
    // A direct save cancels any pending timed save so the notes are not written twice.
    m_notesQuiet->stop();
    const QString path = m_plugin.notesPath();
    // Without a notes path nothing is written and false is returned.
    if (path.isEmpty())
        return false;
    QString error;
    // The text is split at '\n' to match the lines read in the constructor.
    if (platform::writeLines(path, m_notes->toPlainText().split(QLatin1Char('\n')), &error))
        return true;
    qWarning().noquote() << QStringLiteral("The log window's notes could not be written to %1: %2").arg(path, error);
    return false;
}

void TAnimeLogs::showWindow()
{
    // showNormal brings it back from a minimised state; raise and activateWindow bring it to the
    // front.
    showNormal();
    raise();
    activateWindow();
}

void TAnimeLogs::closeEvent(QCloseEvent *event)
{
    // Only hidden; the notes are kept now too, not only at exit.
    event->ignore();
    hide();
    saveNotes();
    m_plugin.windowClosed();
}

} // namespace kestrel
