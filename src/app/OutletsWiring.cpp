// Twitter, the web signature and the messenger's personal message, and the
// menu's "Send Twitter message".
#include "app/ProgramParts.h"
#include "app/ProgramWiring.h"
#include "chat/PlgMSNVideo.h"
#include "chat/PlgPHPSignature.h"
#include "chat/PlgTwitter.h"
#include "core/Commands.h"
#include "core/Endpoints.h"
#include "core/Events.h"
#include "core/Settings.h"
#include "gui/settings/SettingsWindow.h"
#include "gui/settings/SettingsWindowOwner.h"
#include "gui/shell/AppCore.h"
#include "gui/shell/Startup.h"

#include <QClipboard>
#include <QGuiApplication>

namespace kestrel {

void WireOutlets(TKestrelMain &p, TProgramParts &parts)
{
    TProgramParts *program = &parts;
    TSettings *settings = p.settings();
    TPluginEngine *engine = &p.engine();
    TAppCore *core = p.core();
    // Copied, so the factories below, which capture by value, each keep their own endpoints.
    const TEndpoints endpoints = p.endpoints();
    const QUrl service(endpoints.serviceUrl);
    const QString webHost =
        service.port() > 0 ? service.host() + QLatin1Char(':') + QString::number(service.port()) : service.host();

    // Factories run later, when the engine creates the plugin; the captured raw pointers must
    // still be live then.
    engine->setFactory(PlugTwitter, [=] {
        TTwitterHost h;
        h.apiUrl = TwitterUrl();
        h.serviceUrl = endpoints.serviceUrl;
        h.consumerKey = kTwitterConsumerKey;
        h.consumerSecret = kTwitterConsumerSecret;
        h.openUrl = [core](const QUrl &url) { core->openUrl(url); };
        // No clipboard object means the text is silently dropped.
        h.setClipboard = [](const QString &text) {
            if (QGuiApplication::clipboard())
                QGuiApplication::clipboard()->setText(text);
        };
        // Returns no value when there is no question provider or the input is cancelled; an empty
        // PIN is still returned as a value.
        h.askPin = [core]() -> std::optional<QString> {
            QString pin;
            if (!core->questions()
                || !core->questions()->inputText(QStringLiteral("Twitter login"), QStringLiteral("PIN:"), &pin))
                return std::nullopt;
            return pin;
        };
        // An open settings window shows how the authorisation ended.
        h.authorisationEnded = [program] {
            // The owner can exist with its window closed, so both are checked before the state is
            // shown.
            if (program->settingsWindow && program->settingsWindow->window())
                program->settingsWindow->window()->ShowTwitterState();
        };
        return std::make_unique<TPlgTwitter>(*engine, *settings, std::move(h));
    });
    engine->setFactory(PlugPHPSignature, [=] {
        return std::make_unique<TPlgPHPSignature>(*engine, *settings, endpoints.maker(QStringLiteral("/")));
    });
    engine->setFactory(PlugMSNVideo, [=] { return std::make_unique<TPlgMSNVideo>(*engine, *settings, webHost); });

    // Enabled only while the Twitter plugin is active. The message is trimmed and cut to 280
    // characters, and a blank message sends nothing.
    p.commands().add(
        QStringLiteral("SendTwitter"), QObject::tr("Send Twitter message"),
        [engine, core] {
            QString text;
            if (core->questions()
                && core->questions()->inputText(QStringLiteral("Twitter"), QStringLiteral("Message:"), &text)
                && !text.trimmed().isEmpty())
                engine->SendEvent(ev::TwitterSend, 0, 0, 0, text.trimmed().left(280), QString(), QString(),
                                  "Main Send Twitter");
        },
        [engine] { return engine->PluginActive(PlugTwitter); });
}

} // namespace kestrel
