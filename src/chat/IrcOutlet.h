#pragma once
// Where the announcers post: the user's IRC client, reached through the
// stand-in for its DDE service (see platform/Dde.h).
#include "platform/Dde.h"

#include <QStringList>
#include <functional>

namespace kestrel {

class IIrcOutlet {
public:
    virtual ~IIrcOutlet() = default;
    // One client command such as "/msg #chan text"; false when nobody took it.
    virtual bool command(const QString &line) = 0;
    virtual QString nickname() = 0;
    virtual QStringList channels() = 0;
};

class TDdeIrcOutlet : public IIrcOutlet {
public:
    // service() names the client's service at each call (the setting).
    explicit TDdeIrcOutlet(std::function<QString()> service, platform::DdeClient client = platform::DdeClient());
    bool command(const QString &line) override;
    QString nickname() override;
    QStringList channels() override;

    // A client that is not there costs this much at most per call.
    static constexpr int kTimeoutMs = 700;

private:
    std::function<QString()> m_service;
    platform::DdeClient m_dde;
};

} // namespace kestrel
