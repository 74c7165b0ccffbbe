#include "service/EventSink.h"

#include "core/PluginEngine.h"

namespace kestrel {

TEventSink EngineSink(TPluginEngine &engine, const char *label)
{
    return [&engine, label](const TCoreEvent &e) {
        engine.SendEvent(e.code, e.v1, e.v2, e.v3, e.st1, e.st2, e.st3, label);
    };
}

} // namespace kestrel
