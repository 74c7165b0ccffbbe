#pragma once
// Real players for the end-to-end tests: a small video made by ffmpeg, and
// mpv playing it in a window.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace kestrel::test {

// Writes 30 seconds of test picture to path; true on success.
inline bool makeTestVideo(const QString &path)
{
    return QProcess::execute(QStringLiteral("ffmpeg"),
                             {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                              QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("testsrc=duration=30:size=160x120:rate=10"), QStringLiteral("-c:v"),
                              QStringLiteral("mpeg4"), path})
        == 0;
}

// Starts mpv (the given program, mpv or a link to it) looping the video in
// an X window of its own; true when it started.
inline bool startMpv(QProcess &mpv, const QString &program, const QString &video)
{
    mpv.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mpv.start(program,
              {QStringLiteral("--no-config"), QStringLiteral("--no-audio"), QStringLiteral("--vo=x11"),
               QStringLiteral("--keep-open=yes"), QStringLiteral("--loop-file=inf"), QStringLiteral("--really-quiet"),
               video});
    return mpv.waitForStarted();
}

} // namespace kestrel::test
