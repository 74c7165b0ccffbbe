/*
 * Turns manga list requests, which arrive as plugin events, into list changes for the owning
 * TPlgMALUpdates. Each handler reads the current list item through the host's fillManga callback.
 * It then adds the fields the settings derive from that item, such as status, volume, dates and
 * the rereading flag, and submits through the owner. Only when submit returns true does the
 * handler send one event per field it set, write the status line and call afterManualUpdate; a
 * queued or failed change sends no events here. announce sends the same per-field events for a
 * change that was sent later.
 */
#include "updates/MangaUpdates.h"

#include "core/Events.h"
#include "core/Settings.h"
#include "service/ListRequests.h"
#include "updates/PlgMALUpdates.h"

namespace kestrel {

namespace {

QString num(int n)
{
    return QString::number(n);
}

} // namespace

// today starts as the current date, and every start and finish date set below comes from it.
TPlgMALUpdates_Manga::TPlgMALUpdates_Manga(TPlgMALUpdates &owner)
    : today([] { return QDate::currentDate(); }), m_owner(owner)
{}

void TPlgMALUpdates_Manga::PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                                       const QString &st3)
{
    switch (ev) {
    // v2 is the status the new entry starts with.
    case ev::AddMangaRequest: m_owner.addEntry(ListKind::Manga, v1, v2, 0, st1, {}); break;
    case ev::DeleteMangaRequest:
        // Ids below 1 are ignored. The title comes from the list item and is empty when the item
        // cannot be read.
        if (v1 >= 1) {
            TManga item;
            m_owner.deleteEntry(ListKind::Manga, v1, fill(v1, item) ? item.manga_title : QString());
        }
        break;
    case ev::UpdateVolumeRequest: MReqUpdateVolume(v1, v2, v3, st1); break;
    case ev::UpdateChapterRequest: MReqUpdateChapter(v1, v2, v3, st1); break;
    case ev::UpdateMangaScoreRequest: MReqUpdateScore(v1, v2, v3, st1); break;
    case ev::UpdateMangaStatusRequest: MReqUpdateStatus(v1, v2, v3, st1); break;
    case ev::UpdateMangaTagsRequest: MReqUpdateTags(v1, st1, st2); break;
    default: break;
    }
    Q_UNUSED(st3);
}

bool TPlgMALUpdates_Manga::fill(int id, TManga &item) const
{
    // False when no callback is set.
    return m_owner.host.fillManga && m_owner.host.fillManga(id, item);
}

bool TPlgMALUpdates_Manga::submit(int id, const QString &title, const MangaUpdateType &u, const char *failLabel,
                                  QString *tags)
{
    return m_owner.submit(ListChange(id, title, u), failLabel, tags);
}

void TPlgMALUpdates_Manga::announce(int id, const QString &title, const MangaUpdateType &u, const QString &tags)
{
    TPluginEngine &e = m_owner.engine();
    // Only the fields the change set produce events, and numeric fields are sent as integers
    // parsed from their text.
    if (u.Chapter != kUnchanged)
        e.SendEvent(ev::ChapterUpdated, id, u.Chapter.toInt(), 0, title, {}, {}, "Plug MalUpdates M Chapter Updated");
    if (u.Volume != kUnchanged)
        e.SendEvent(ev::VolumeUpdated, id, u.Volume.toInt(), 0, title, {}, {}, "Plug MalUpdates M Volume Updated");
    if (u.Score != kUnchanged)
        e.SendEvent(ev::MangaScoreUpdated, id, u.Score.toInt(), 0, title, {}, {}, "Plug MalUpdates M Score Updated");
    if (u.DateStart != kUnchanged)
        dateEvent(ev::MangaStartDateUpdated, id, u.DateStart);
    if (u.DateFinish != kUnchanged)
        dateEvent(ev::MangaFinishDateUpdated, id, u.DateFinish);
    if (u.Status != kUnchanged)
        e.SendEvent(ev::MangaStatusUpdated, id, u.Status.toInt(), 0, title, {}, {},
                    "Plug MalUpdates M Status Updated Status");
    if (u.Tags != kUnchanged)
        e.SendEvent(ev::MangaTagsUpdated, id, 0, 0, tags, title, {}, "Plug MalUpdates M Tags Updated");
}

void TPlgMALUpdates_Manga::dateEvent(int code, int id, const QString &date)
{
    // The date is split at '-' into up to three parts, passed as st1 to st3; a missing part comes
    // out as an empty string.
    const QStringList d = date.split(QLatin1Char('-'));
    m_owner.engine().SendEvent(code, id, 0, 0, d.value(0), d.value(1), d.value(2),
                               code == ev::MangaStartDateUpdated ? "Plug MalUpdates M SDate Updated"
                                                                 : "Plug MalUpdates M EDate Updated");
}

void TPlgMALUpdates_Manga::MReqUpdateChapter(int AnID, int MyID, int Ch, const QString &AName)
{
    Q_UNUSED(MyID);
    m_owner.statusLine(QStringLiteral("Updating ") + AName + QStringLiteral(" #") + num(Ch));
    TManga item;
    // A manga the list cannot provide is not updated, and no event is sent.
    if (!fill(AnID, item))
        return;
    const TSettings &s = m_owner.settings();
    const bool UC = item.data_UnknownChaps;
    const bool RR = item.my_rereading;
    MangaUpdateType u;
    u.MalID = num(AnID);
    u.Chapter = num(Ch);
    bool reading = false, completed = false;
    // With 10 chapters known, status 6 and Ch 3 give status 1. Ch 10 at status 1 gives status 2,
    // raises the volume to the total when it differs and turns rereading off if it was on. The two
    // tests exclude each other, and with an unknown chapter count only the first can hold.
    if (s.PlgOpt_MALUpdates_SetWatching && item.my_status != 1 && (Ch != item.manga_chapters || UC)) {
        u.Status = QStringLiteral("1");
        reading = true;
    }
    if (s.PlgOpt_MALUpdates_SetComplete && item.my_status != 2 && Ch == item.manga_chapters && !UC) {
        u.Status = QStringLiteral("2");
        reading = false;
        completed = true;
        if (item.manga_volumes != item.my_read_volumes)
            u.Volume = num(item.manga_volumes);
        if (RR)
            u.EnableReReading = QStringLiteral("0");
    }
    // The start date is set on chapter 1, and only outside rereading. The finish date needs the
    // final chapter, a known count and no rereading.
    if (s.PlgOpt_MALUpdates_SetStartDate && Ch == 1 && !RR)
        u.DateStart = FormatApiDate(today());
    if (s.PlgOpt_MALUpdates_SetEndDate && Ch == item.manga_chapters && !RR && !UC)
        u.DateFinish = FormatApiDate(today());
    // Nothing below runs when the change was queued or failed.
    if (!submit(AnID, AName, u, "Plug MalUpdates M Update Failed Chapter"))
        return;
    TPluginEngine &e = m_owner.engine();
    e.SendEvent(ev::ChapterUpdated, AnID, Ch, 0, AName, {}, {}, "Plug MalUpdates M Chapter Updated");
    if (u.Volume != kUnchanged)
        e.SendEvent(ev::VolumeUpdated, AnID, u.Volume.toInt(), 0, AName, {}, {}, "Plug MalUpdates M Volume Updated");
    if (u.DateStart != kUnchanged)
        dateEvent(ev::MangaStartDateUpdated, AnID, u.DateStart);
    if (u.DateFinish != kUnchanged)
        dateEvent(ev::MangaFinishDateUpdated, AnID, u.DateFinish);
    // reading and completed report the status change in place of u.Status, and rereading turned
    // off is sent as status 10.
    if (reading)
        e.SendEvent(ev::MangaStatusUpdated, AnID, 1, 0, AName, {}, {}, "Plug MalUpdates M Status Updated RD");
    if (completed)
        e.SendEvent(ev::MangaStatusUpdated, AnID, 2, 0, AName, {}, {}, "Plug MalUpdates M Status Updated CP");
    if (u.EnableReReading == QLatin1String("0"))
        e.SendEvent(ev::MangaStatusUpdated, AnID, 10, 0, AName, {}, {}, "Plug MalUpdates M Status Updated RR");
    m_owner.statusLine(AName + QStringLiteral(": updated (Chapter: ") + num(Ch) + QLatin1Char(')'));
    m_owner.afterManualUpdate();
}

void TPlgMALUpdates_Manga::MReqUpdateVolume(int AnID, int MyID, int Vl, const QString &AName)
{
    Q_UNUSED(MyID);
    m_owner.statusLine(QStringLiteral("Updating ") + AName + QStringLiteral(" #") + num(Vl));
    TManga item;
    // The item is read only to confirm the manga is on the list; the volume is sent alone, with no
    // derived fields.
    if (!fill(AnID, item))
        return;
    MangaUpdateType u;
    u.MalID = num(AnID);
    u.Volume = num(Vl);
    if (!submit(AnID, AName, u, "Plug MalUpdates M Update Failed Volume"))
        return;
    m_owner.engine().SendEvent(ev::VolumeUpdated, AnID, Vl, 0, AName, {}, {}, "Plug MalUpdates M Volume Updated");
    m_owner.statusLine(AName + QStringLiteral(": updated (Volume: ") + num(Vl) + QLatin1Char(')'));
    m_owner.afterManualUpdate();
}

void TPlgMALUpdates_Manga::MReqUpdateScore(int AnID, int MyID, int Scr, const QString &AName)
{
    Q_UNUSED(MyID);
    TManga item;
    if (!fill(AnID, item))
        return;
    m_owner.statusLine(QStringLiteral("Updating ") + AName + QStringLiteral(" score ") + num(Scr));
    const bool RR = item.my_rereading;
    MangaUpdateType u;
    u.MalID = num(AnID);
    u.Score = num(Scr);
    bool completed = false;
    // A score also completes the manga when every chapter of a known count is read and the status
    // is not already 2; for example, 24 of 24 chapters at status 1 sends status 2 along with the
    // score. Outside rereading, today becomes the finish date; during rereading, rereading is
    // turned off instead.
    if (m_owner.settings().PlgOpt_MALUpdates_SetComplete && !item.data_UnknownChaps && item.my_status != 2
        && item.manga_chapters == item.my_read_chapters) {
        completed = true;
        u.Status = QStringLiteral("2");
        if (item.manga_volumes != item.my_read_volumes)
            u.Volume = num(item.manga_volumes);
        if (!RR)
            u.DateFinish = FormatApiDate(today());
        else
            u.EnableReReading = QStringLiteral("0");
    }
    if (!submit(AnID, AName, u, "Plug MalUpdates M Update Failed Score"))
        return;
    TPluginEngine &e = m_owner.engine();
    e.SendEvent(ev::MangaScoreUpdated, AnID, Scr, 0, AName, {}, {}, "Plug MalUpdates M Score Updated");
    if (u.Volume != kUnchanged)
        e.SendEvent(ev::VolumeUpdated, AnID, u.Volume.toInt(), 0, AName, {}, {}, "Plug MalUpdates M Volume Updated");
    if (u.DateFinish != kUnchanged)
        dateEvent(ev::MangaFinishDateUpdated, AnID, u.DateFinish);
    if (u.EnableReReading == QLatin1String("0"))
        e.SendEvent(ev::MangaStatusUpdated, AnID, 10, 0, AName, {}, {}, "Plug MalUpdates M Status Updated RR 2");
    if (completed)
        e.SendEvent(ev::MangaStatusUpdated, AnID, 2, 0, AName, {}, {}, "Plug MalUpdates M Status Updated CP 2");
    m_owner.statusLine(AName + QStringLiteral(": updated (Score: ") + num(Scr) + QLatin1Char(')'));
    m_owner.afterManualUpdate();
}

void TPlgMALUpdates_Manga::MReqUpdateStatus(int AnID, int MyID, int Stat, const QString &AName)
{
    Q_UNUSED(MyID);
    m_owner.statusLine(QStringLiteral("Updating Status: ") + AName);
    TManga item;
    // Unlike the other handlers, this one reports a missing item as a failure, using the manga
    // failure event.
    if (!fill(AnID, item)) {
        m_owner.statusLine(AName + QStringLiteral(": update FAILED !!"));
        m_owner.engine().SendEvent(ev::MangaUpdateFailed, AnID, 0, 0, AName, {}, {},
                                   "Plug MalUpdates M Update Failed Status");
        return;
    }
    // Completing an unscored manga stops with a tray notice unless the setting allows it, and
    // nothing is sent.
    if (Stat == 2 && item.my_score == 0 && !m_owner.settings().PlgOpt_MALUpdates_AllowUpdateWithoutScore) {
        m_owner.engine().SendEvent(ev::TrayNotify, 1, 0, 5000, QStringLiteral("Score pending for ") + AName,
                                   QStringLiteral("Please set the Score before completing"), QStringLiteral("btInfo"),
                                   "Plug MalUpdates M Tray please set score");
        return;
    }
    MangaUpdateType u;
    u.MalID = num(AnID);
    // Codes above 6 are not sent as a status; 9 and 10 act below only through the rereading flag
    // and the counts.
    if (Stat <= 6)
        u.Status = num(Stat);
    bool clearedByCompletion = false;
    // Completing with a known chapter count raises chapters and volumes to the totals where they
    // differ and sets today as the finish date. With an unknown count, only the status is sent.
    if (Stat == 2 && !item.data_UnknownChaps) {
        if (item.my_read_chapters != item.manga_chapters)
            u.Chapter = num(item.manga_chapters);
        if (item.my_read_volumes != item.manga_volumes)
            u.Volume = num(item.manga_volumes);
        u.DateFinish = FormatApiDate(today());
        if (item.my_rereading) {
            u.EnableReReading = QStringLiteral("0");
            clearedByCompletion = true;
        }
    } else if (Stat == 9) {
        // Code 9 resets read chapters and volumes to 0 where they differ and turns rereading on;
        // code 10 only turns rereading off.
        if (item.my_read_chapters != 0)
            u.Chapter = QStringLiteral("0");
        if (item.my_read_volumes != 0)
            u.Volume = QStringLiteral("0");
        u.EnableReReading = QStringLiteral("1");
    } else if (Stat == 10) {
        u.EnableReReading = QStringLiteral("0");
    }
    if (!submit(AnID, AName, u, "Plug MalUpdates M Update Failed Status"))
        return;
    TPluginEngine &e = m_owner.engine();
    // The status event carries Stat exactly as requested, 9 and 10 included.
    e.SendEvent(ev::MangaStatusUpdated, AnID, Stat, 0, AName, {}, {}, "Plug MalUpdates M Status Updated Status");
    if (u.DateFinish != kUnchanged)
        dateEvent(ev::MangaFinishDateUpdated, AnID, u.DateFinish);
    // The extra status 10 event goes out only when completing turned rereading off.
    if (clearedByCompletion)
        e.SendEvent(ev::MangaStatusUpdated, AnID, 10, 0, AName, {}, {}, "Plug MalUpdates M Status Updated RR 3");
    if (u.Chapter != kUnchanged)
        e.SendEvent(ev::ChapterUpdated, AnID, u.Chapter.toInt(), 0, AName, {}, {}, "Plug MalUpdates M Chapter Updated");
    if (u.Volume != kUnchanged)
        e.SendEvent(ev::VolumeUpdated, AnID, u.Volume.toInt(), 0, AName, {}, {}, "Plug MalUpdates M Volume Updated");
    m_owner.statusLine(AName + QStringLiteral(": Status Updated"));
    m_owner.afterManualUpdate();
}

void TPlgMALUpdates_Manga::MReqUpdateTags(int AnID, const QString &Tags, const QString &AName)
{
    TManga item;
    if (!fill(AnID, item))
        return;
    m_owner.statusLine(QStringLiteral("Updating Tags: ") + AName);
    MangaUpdateType u;
    u.MalID = num(AnID);
    u.Tags = Tags;
    QString kept;
    // kept receives the tags the service confirmed, and the event carries that text rather than
    // the requested Tags.
    if (!submit(AnID, AName, u, "Plug MalUpdates M Update Failed Tags", &kept))
        return;
    m_owner.engine().SendEvent(ev::MangaTagsUpdated, AnID, 0, 0, kept, AName, {}, "Plug MalUpdates M Tags Updated");
    m_owner.statusLine(AName + QStringLiteral(": Tags Updated"));
    m_owner.afterManualUpdate();
}

} // namespace kestrel
