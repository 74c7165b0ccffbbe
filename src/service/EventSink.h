#pragma once
// Where the network parts of the application core send their events: the
// plugin engine in the program, a recorder in tests.
#include <QString>
#include <functional>

namespace kestrel {

class TPluginEngine;

struct TCoreEvent {
    TCoreEvent() = default;
    TCoreEvent(int code, int v1 = 0, int v2 = 0, int v3 = 0, QString st1 = {}, QString st2 = {}, QString st3 = {})
        : code(code), v1(v1), v2(v2), v3(v3), st1(std::move(st1)), st2(std::move(st2)), st3(std::move(st3))
    {}

    int code = 0;
    int v1 = 0;
    int v2 = 0;
    int v3 = 0;
    QString st1;
    QString st2;
    QString st3;
    bool operator==(const TCoreEvent &) const = default;
};

using TEventSink = std::function<void(const TCoreEvent &)>;

// Sends through TPluginEngine::SendEvent with the given label.
TEventSink EngineSink(TPluginEngine &engine, const char *label);

} // namespace kestrel
