#pragma once
// The manga side of the update engine: chapters, volumes, score and status
// of manga list items, on the user's request. What the service does not take
// waits in the engine's queue beside the anime updates.
#include <QDate>
#include <QString>
#include <functional>

namespace kestrel {

class TPlgMALUpdates;
class TManga;
struct MangaUpdateType;

class TPlgMALUpdates_Manga {
public:
    explicit TPlgMALUpdates_Manga(TPlgMALUpdates &owner);

    // The manga events the update engine hands on (7025, 7027, 7038 to 7041, 7045).
    void PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2, const QString &st3);

    void MReqUpdateChapter(int AnID, int MyID, int Ch, const QString &AName);
    void MReqUpdateVolume(int AnID, int MyID, int Vl, const QString &AName);
    void MReqUpdateScore(int AnID, int MyID, int Scr, const QString &AName);
    void MReqUpdateStatus(int AnID, int MyID, int Stat, const QString &AName);
    // Tags: the whole text, "," between the tags; empty clears them.
    void MReqUpdateTags(int AnID, const QString &Tags, const QString &AName);

    // The events of a queued update the service took; tags as it kept them.
    void announce(int id, const QString &title, const MangaUpdateType &u, const QString &tags = {});

    // "Today" for dates: the local date; replaceable in tests.
    std::function<QDate()> today;

private:
    bool fill(int id, TManga &item) const;
    // Sends u on the engine's one road of list changes; true once the
    // service took it.
    bool submit(int id, const QString &title, const MangaUpdateType &u, const char *failLabel, QString *tags = nullptr);
    void dateEvent(int code, int id, const QString &date);

    TPlgMALUpdates &m_owner;
};

} // namespace kestrel
