#pragma once
// The messenger's personal message: "Anime: Title ~ 5/12 ~ ..." while an
// anime plays, cleared when it stops.
#include "core/PluginEngine.h"
#include "platform/Messenger.h"

namespace kestrel {

class TSettings;

class TPlgMSNVideo : public TPlugin {
public:
    static constexpr int kDataId = 1351;
    static constexpr int kMaxLine = 92;

    TPlgMSNVideo(TPluginEngine &engine, TSettings &settings, QString webHost,
                 platform::MessengerClient messenger = platform::MessengerClient());
    ~TPlgMSNVideo() override;

    void PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                     const QString &st3) override;

    // Title T, episode E, anime A (0: none), score S, total N.
    void SetMSNInfo2(const QString &title, int episode, int animeId, int score, int total);
    void Clear();
    // The line for those values.
    QString Line(const QString &title, int episode, int animeId, int score, int total) const;
    // The message as the messenger takes it.
    static QString Payload(bool show, const QString &line);

    QString MsnLastString;

private:
    TPluginEngine &m_engine;
    TSettings &m_settings;
    QString m_webHost;
    platform::MessengerClient m_messenger;
};

} // namespace kestrel
