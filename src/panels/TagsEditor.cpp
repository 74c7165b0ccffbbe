#include "panels/TagsEditor.h"

#include "core/Events.h"
#include "core/Shell.h"
#include "lists/AnimeListText.h"
#include "lists/PlgAnimeList.h"
#include "lists/PlgMangaList.h"
#include "platform/Guard.h"

#include <QTimer>
#include <algorithm>

namespace kestrel {

namespace {

constexpr Plugins listOf(TagsPage p)
{
    return p == TagsPage::Anime ? PlugAnimeList : PlugMangaList;
}

QString asciiLower(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return out;
}

} // namespace

QString AnimeStatusCaption(int code)
{
    switch (code) {
    case 1: return QStringLiteral("Watching");
    case 2: return QStringLiteral("Completed");
    case 3: return QStringLiteral("On-Hold");
    case 6: return QStringLiteral("Plan to Watch");
    default: return {};
    }
}

QString MangaStatusCaption(int code)
{
    switch (code) {
    case 1: return QStringLiteral("Reading");
    case 2: return QStringLiteral("Completed");
    case 3: return QStringLiteral("On-Hold");
    case 6: return QStringLiteral("Plan to Read");
    default: return {};
    }
}

bool ContainsAllWords(const QString &text, const QStringList &words)
{
    return std::all_of(words.begin(), words.end(),
                       [&](const QString &w) { return text.contains(w, Qt::CaseInsensitive); });
}

QStringList FilterWords(const QString &text)
{
    QStringList words;
    SplitTrimmed(words, QLatin1Char(','), text);
    return words;
}

QColor TagsRowColour(const TTagsRow &row)
{
    if (row.marked)
        return QColor(223, 69, 69);
    return row.tags.isEmpty() ? QColor(Qt::white) : QColor(225, 231, 245);
}

QString TagsCellText(const TTagsRow &row, int column)
{
    switch (column) {
    case 0: return QString::number(row.id);
    case 1: return row.name;
    case 2: return row.tags;
    case 3: return row.status;
    case 4: return row.marked ? QStringLiteral("yes") : QStringLiteral(" ");
    default: return {};
    }
}

TTagsEditor::TTagsEditor(TPluginEngine &engine, IShell &shell, QString serviceUrl)
    : m_engine(engine), m_shell(shell), m_serviceUrl(std::move(serviceUrl))
{}

TTagsEditor::~TTagsEditor()
{
    if (m_open)
        Close();
}

bool TTagsEditor::isOpen() const
{
    return m_open;
}

void TTagsEditor::Open()
{
    if (m_open)
        return;
    m_open = true;
    m_engine.setViewReceiver(NPlugTagsEditor, this);
    m_engine.SetViewState(NPlugTagsEditor, 1);
    m_engine.BroadcastSignal(ev::PluginLoaded, NPlugTagsEditor);
    Fill(TagsPage::Anime);
    Fill(TagsPage::Manga);
    emit updateEnabledChanged(updateEnabled());
}

void TTagsEditor::Close()
{
    if (!m_open)
        return;
    m_open = false;
    for (TagsPage p : {TagsPage::Anime, TagsPage::Manga})
        if (at(p).running)
            endRun(p);
    m_engine.SetViewState(NPlugTagsEditor, 0);
    m_engine.BroadcastSignal(ev::PluginUnloaded, NPlugTagsEditor);
    m_engine.setViewReceiver(NPlugTagsEditor, nullptr);
}

bool TTagsEditor::updateEnabled() const
{
    return m_engine.PluginActive(PlugMALUpdates);
}

void TTagsEditor::Fill(TagsPage p)
{
    Page &pg = at(p);
    pg.rows.clear();
    if (m_engine.PluginActive(listOf(p)) && m_engine.PluginActive(NPlugTagsEditor)) {
        const QStringList nameWords = FilterWords(pg.nameFilter);
        const QStringList tagWords = FilterWords(pg.tagFilter);
        auto add = [&](int id, const QString &name, const QString &tags, const QString &status) {
            if (!pg.nameFilter.isEmpty() && !ContainsAllWords(name, nameWords))
                return;
            if (!pg.tagFilter.isEmpty() && !ContainsAllWords(tags, tagWords))
                return;
            pg.rows.append(TTagsRow{id, name, tags, status, false});
        };
        if (p == TagsPage::Anime) {
            if (const auto *list = m_engine.pluginAs<TPlgAnimeList>(PlugAnimeList))
                for (const auto &a : list->CurrentAnimes)
                    add(a->series_animedb_id, a->pd_NameOverride.isEmpty() ? a->show_title : a->pd_NameOverride,
                        a->my_tags, AnimeStatusCaption(a->my_status));
        } else if (const auto *list = m_engine.pluginAs<TPlgMangaList>(PlugMangaList)) {
            for (const auto &m : list->CurrentMangas)
                add(m->manga_mangadb_id, m->manga_title, m->my_tags, MangaStatusCaption(m->my_status));
        }
    }
    emit pageChanged(p);
}

void TTagsEditor::setNameFilter(TagsPage p, const QString &text)
{
    if (at(p).running)
        return;
    at(p).nameFilter = text;
    Fill(p);
}

void TTagsEditor::setTagFilter(TagsPage p, const QString &text)
{
    if (at(p).running)
        return;
    at(p).tagFilter = text;
    Fill(p);
}

bool TTagsEditor::Edit(TagsPage p, int row)
{
    if (row < 0 || row >= at(p).rows.size())
        return false;
    const int id = at(p).rows[row].id;
    QString text = at(p).rows[row].tags;
    if (!m_shell.inputText(QStringLiteral("Edit Tags"), QStringLiteral("Use , to separate them"), &text))
        return false;
    // The rows may have been refilled while the box was open (a run ended).
    QList<TTagsRow> &rows = at(p).rows;
    const auto it = std::find_if(rows.begin(), rows.end(), [id](const TTagsRow &r) { return r.id == id; });
    if (it == rows.end())
        return false;
    TTagsRow &r = *it;
    r.tags = text;
    r.marked = true;
    emit pageChanged(p);
    return true;
}

bool TTagsEditor::Clear(TagsPage p, int row)
{
    if (row < 0 || row >= at(p).rows.size() || at(p).rows[row].tags.isEmpty())
        return false;
    TTagsRow &r = at(p).rows[row];
    r.tags.clear();
    r.marked = true;
    emit pageChanged(p);
    return true;
}

void TTagsEditor::Sort(TagsPage p, int column)
{
    if (column < 0 || column > 4)
        return;
    m_sortColumn = column;
    // A run reads its rows by position.
    if (at(p).running)
        return;
    QList<TTagsRow> &rows = at(p).rows;
    std::stable_sort(rows.begin(), rows.end(), [column](const TTagsRow &a, const TTagsRow &b) {
        return asciiLower(TagsCellText(a, column)) < asciiLower(TagsCellText(b, column));
    });
    emit pageChanged(p);
}

void TTagsEditor::UpdateAll(TagsPage p)
{
    Page &pg = at(p);
    if (pg.running) {
        pg.stop = true;
        return;
    }
    if (!updateEnabled())
        return;
    pg.running = true;
    pg.stop = false;
    pg.next = 0;
    pg.sent = 0;
    pg.total = int(std::count_if(pg.rows.begin(), pg.rows.end(), [](const TTagsRow &r) { return r.marked; }));
    m_shell.taskbarState(1);
    emit pageChanged(p);
    // One row per turn of the event loop: the window stays live and "STOP"
    // is read between rows.
    QTimer::singleShot(0, this, guard("tags editor run", [this, p] { step(p); }));
}

void TTagsEditor::step(TagsPage p)
{
    Page &pg = at(p);
    if (!pg.running)
        return;
    if (pg.stop) {
        endRun(p);
        return;
    }
    // The next marked row; the unmarked ones before it need no turn of their own.
    while (pg.next < pg.rows.size() && !pg.rows[pg.next].marked)
        ++pg.next;
    if (pg.next >= pg.rows.size()) {
        endRun(p);
        return;
    }
    const TTagsRow row = pg.rows[pg.next++];
    ++pg.sent;
    pg.status = QStringLiteral("Updating Tags... %1/%2").arg(pg.sent).arg(pg.total);
    emit pageChanged(p);
    if (p == TagsPage::Anime)
        m_engine.SendEvent(ev::UpdateTagsRequest, row.id, 0, 0, row.tags, row.name, {},
                           "Plug Tags Editor Req Update Tags");
    else
        m_engine.SendEvent(ev::UpdateMangaTagsRequest, row.id, 0, 0, row.tags, row.name, {},
                           "Plug Tags Editor M Req Update Tags");
    if (at(p).running)
        QTimer::singleShot(0, this, guard("tags editor run", [this, p] { step(p); }));
}

void TTagsEditor::endRun(TagsPage p)
{
    Page &pg = at(p);
    pg.running = false;
    pg.stop = false;
    pg.status = QStringLiteral("Idle.");
    Fill(p);
    m_shell.taskbarClear(false);
}

void TTagsEditor::empty(TagsPage p)
{
    at(p).rows.clear();
    emit pageChanged(p);
}

QUrl TTagsEditor::InfoPage(TagsPage p, int row) const
{
    if (row < 0 || row >= page(p).rows.size())
        return {};
    QString base = m_serviceUrl;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + (p == TagsPage::Anime ? QStringLiteral("/anime/") : QStringLiteral("/manga/"))
                + QString::number(page(p).rows[row].id));
}

void TTagsEditor::OpenInfo(TagsPage p, int row)
{
    const QUrl url = InfoPage(p, row);
    if (url.isValid())
        m_shell.openUrl(url);
}

void TTagsEditor::PluginEvent(int ev, int, int, int, const QString &, const QString &, const QString &)
{
    if (ev != ev::LoggingOff)
        return;
    empty(TagsPage::Anime);
    empty(TagsPage::Manga);
}

void TTagsEditor::PluginSignal(int ev, Plugins plug)
{
    const bool unloaded = ev == ev::PluginUnloaded;
    if (!unloaded && ev != ev::PluginLoaded)
        return;
    if (plug == PlugAnimeList || plug == PlugMangaList) {
        const TagsPage p = plug == PlugAnimeList ? TagsPage::Anime : TagsPage::Manga;
        if (unloaded) {
            if (at(p).running)
                endRun(p); // the rows go: nothing more is sent
            empty(p);
        } else if (!at(p).running) {
            Fill(p);
        }
    } else if (plug == PlugMALUpdates) {
        if (unloaded)
            for (TagsPage p : {TagsPage::Anime, TagsPage::Manga})
                if (at(p).running)
                    endRun(p);
        emit updateEnabledChanged(!unloaded);
    }
}

} // namespace kestrel
