#pragma once
// Which events become notices, with what kind, time and texts.
#include "notify/Notice.h"

#include <QRect>
#include <QSize>
#include <optional>

namespace kestrel {

struct TNoticeRequest {
    TNotice notice;
    bool forced = false; // shown even when update messages are turned off
};

// The notice an event asks for; none for events without one. 3027 and 17025
// depend on more than the event and are decided by the plugin.
std::optional<TNoticeRequest> NoticeForEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                                             const QString &st3);

// The last part of a path written with "/" or "\".
QString FileNamePart(const QString &path);

// Where a live thumbnail of a window of size source goes on the status window:
// the marked panel when it is not at the origin, else a box of 192 wide and
// at most 142 high at the origin, keeping the source's proportions.
QRect LiveThumbRect(const QRect &panel, const QSize &source);

} // namespace kestrel
