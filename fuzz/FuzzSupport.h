#pragma once
// What every fuzz target shares: a core application for the Qt parts that
// want one, and quiet logs.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

namespace kestrel::fuzz {

inline void init()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
}

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Writes the input as `name` in a folder of its own, emptied first; returns
// the file's path, empty when it cannot be written.
inline QString writeInput(const QString &name, const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    QDir(dir.path()).removeRecursively();
    QDir().mkpath(dir.path());
    const QString path = QDir(dir.path()).filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes(data, size)) != qint64(size))
        return {};
    return path;
}

} // namespace kestrel::fuzz

#define KESTREL_FUZZ_INIT                                                                                              \
    extern "C" int LLVMFuzzerInitialize(int *, char ***)                                                               \
    {                                                                                                                  \
        kestrel::fuzz::init();                                                                                         \
        return 0;                                                                                                      \
    }
