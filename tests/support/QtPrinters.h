#pragma once
// Readable GoogleTest output for Qt values.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '[';
    for (qsizetype i = 0; i < l.size(); ++i) {
        if (i)
            *os << ", ";
        PrintTo(l.at(i), os);
    }
    *os << ']';
}

inline void PrintTo(const QVariant &v, std::ostream *os)
{
    *os << v.metaType().name() << '(' << v.toString().toStdString() << ')';
}

// Lets `<< qstring` follow an assertion.
inline std::ostream &operator<<(std::ostream &os, const QString &s)
{
    return os << s.toStdString();
}
