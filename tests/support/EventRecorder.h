#pragma once
// Records the events the network parts of the core send.
#include "service/EventSink.h"

#include <QList>
#include <ostream>

namespace kestrel {

inline void PrintTo(const TCoreEvent &e, std::ostream *os)
{
    *os << '{' << e.code << ", " << e.v1 << ", " << e.v2 << ", " << e.v3 << ", \"" << e.st1.toStdString() << "\", \""
        << e.st2.toStdString() << "\", \"" << e.st3.toStdString() << "\"}";
}

namespace test {

struct EventRecorder {
    QList<TCoreEvent> events;
    TEventSink sink()
    {
        return [this](const TCoreEvent &e) { events.append(e); };
    }
};

} // namespace test
} // namespace kestrel
