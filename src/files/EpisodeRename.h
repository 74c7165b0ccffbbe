#pragma once
// Renames an episode file after the user's pattern or by adding the anime's
// tag. Shared by the file processing after watching and the batch window.
#include <QString>

namespace kestrel {

// "[MID#<id>#<episode>#]", the tag the name parser reads back.
QString AnimeTag(int animeId, int episode);

// A title as a file name may hold it: \ / : * ? < > | and " removed.
QString FileSafeTitle(const QString &title);

struct TEpisodeName {
    QString title;
    int episode = 0;
    int animeId = 0;
    int episodeTotal = 0;
    bool tagOnly = false;
    QString pattern; // %FANSUB%, %NAME%, %EP%, %MALTAG%
};

// The new name of `fileName` (no folder), made safe for the file system;
// empty when there is nothing to do (the tag is there already, or the
// pattern gives the same name).
QString EpisodeFileName(const QString &fileName, const TEpisodeName &name);

enum class RenameResult { Renamed = 0, Failed = -1, NothingToDo = -2 };

// Renames the file at `path` in its folder. Renamed and Failed set `path` to
// the path aimed at; Failed explains itself in *error. Never replaces a
// file, never renames one still being written.
RenameResult RenameEpisodeFile(QString &path, const TEpisodeName &name, QString *error = nullptr);

} // namespace kestrel
