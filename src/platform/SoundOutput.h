#pragma once
// Plays one short sound file at a time on the desktop's audio output.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace kestrel::platform {

class ISoundOutput {
public:
    virtual ~ISoundOutput() = default;
    // Starts the file at volume 0..10000 (linear). False, with the reason in
    // *error, when it cannot start: a sound still plays, there is no audio
    // device, the file is missing.
    virtual bool play(const QString &file, int volume, QString *error) = 0;
    virtual bool playing() const = 0;
    virtual void stop() = 0;
    // A started sound ended; error is empty when it played to its end.
    std::function<void(const QString &file, const QString &error)> ended;
};

// The output through Qt Multimedia, in a module loaded on the first play();
// when the module cannot be loaded, play() fails with the reason.
std::unique_ptr<ISoundOutput> makeSoundOutput();
// The same, with the module looked for in folders only.
std::unique_ptr<ISoundOutput> makeSoundOutput(const QStringList &folders);
// Where the module is looked for, in order: beside the program, the build
// tree, the installed library folder.
QStringList SoundModuleFolders();

} // namespace kestrel::platform
