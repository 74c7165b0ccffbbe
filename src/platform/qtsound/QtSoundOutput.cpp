// The sound output through Qt Multimedia, a module the program loads on its
// first sound so that it starts without Qt Multimedia and its decoders.
#include "platform/SoundOutput.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace kestrel::platform {

namespace {

// A sound whose length is not known yet, or that never reports its end (an
// output that went away), is stopped after this long.
constexpr int kLongestWaitMs = 20000;
constexpr int kEndMarginMs = 3000;

class TQtSoundOutput : public QObject, public ISoundOutput {
public:
    TQtSoundOutput()
    {
        m_watchdog.setSingleShot(true);
        connect(&m_watchdog, &QTimer::timeout, this,
                [this] { finish(m_serial, QStringLiteral("the sound did not finish playing")); });
    }
    ~TQtSoundOutput() override { release(); }

    bool play(const QString &file, int volume, QString *error) override
    {
        const auto fail = [error](const QString &why) {
            if (error)
                *error = why;
            return false;
        };
        if (m_player)
            return fail(QStringLiteral("a sound is still playing"));
        if (!QFileInfo(file).isFile())
            return fail(QStringLiteral("%1 is missing").arg(file));
        if (QMediaDevices::defaultAudioOutput().isNull())
            return fail(QStringLiteral("there is no audio output device"));
        const int serial = ++m_serial;
        m_file = file;
        m_player = new QMediaPlayer(this);
        auto *audio = new QAudioOutput(m_player);
        audio->setVolume(float(qBound(0, volume, 10000)) / 10000.0f);
        m_player->setAudioOutput(audio);
        // Errors may come while the source is set: they end the sound from
        // the event loop, never inside play().
        connect(m_player, &QMediaPlayer::errorOccurred, this, [this, serial](QMediaPlayer::Error, const QString &text) {
            finishLater(serial, text.isEmpty() ? QStringLiteral("the sound could not be played") : text);
        });
        connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this, serial](QMediaPlayer::MediaStatus s) {
            if (s == QMediaPlayer::EndOfMedia)
                finishLater(serial, QString());
            else if (s == QMediaPlayer::InvalidMedia)
                finishLater(serial, QStringLiteral("the file is not a sound that can be decoded"));
        });
        connect(m_player, &QMediaPlayer::durationChanged, this, [this](qint64 ms) {
            if (ms > 0 && ms < kLongestWaitMs)
                m_watchdog.start(int(ms) + kEndMarginMs);
        });
        m_watchdog.start(kLongestWaitMs);
        m_player->setSource(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
        m_player->play();
        return true;
    }

    bool playing() const override { return m_player != nullptr; }

    void stop() override { finish(m_serial, QString()); }

private:
    void finishLater(int serial, const QString &error)
    {
        QTimer::singleShot(0, this, [this, serial, error] { finish(serial, error); });
    }

    void finish(int serial, const QString &error)
    {
        if (serial != m_serial || !m_player)
            return;
        release();
        if (ended)
            ended(m_file, error);
    }

    void release()
    {
        m_watchdog.stop();
        if (!m_player)
            return;
        QMediaPlayer *p = m_player;
        m_player = nullptr;
        p->disconnect(this);
        p->stop();
        p->deleteLater();
    }

    QPointer<QMediaPlayer> m_player;
    QTimer m_watchdog;
    QString m_file;
    int m_serial = 0;
};

} // namespace

} // namespace kestrel::platform

extern "C" Q_DECL_EXPORT kestrel::platform::ISoundOutput *kestrel_make_qt_sound_output()
{
    // Debian's Qt 6.4 picks GStreamer, whose playback elements are installed
    // separately; the FFmpeg backend shipped with Qt Multimedia decodes WAV
    // and MP3 and plays through the desktop's sound server.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    return new kestrel::platform::TQtSoundOutput;
}
