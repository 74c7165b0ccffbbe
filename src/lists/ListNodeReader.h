#pragma once
// Reads the child elements of one item of a list document (the cache or a
// download turned into the same form).
#include "core/LibraryXML2.h"

#include <QDate>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>

namespace kestrel {

// The child elements of one item of a list document, found in one pass over
// the item. Service texts are HTML-decoded when they come from a download,
// not from the cache.
class TListNodeReader {
public:
    TListNodeReader(const TLibXML2 &node, bool fromCache);
    QString text(const char *name) const;
    QString serviceText(const char *name) const;
    // Numbers that do not fit, or are no numbers, read as 0.
    int int32(const char *name) const;
    qint64 int64(const char *name) const;
    // Unix seconds; NoDate when missing or unreadable.
    QDate date(const char *name) const;

    // The user's part that anime and manga items share; repeat is the
    // re-watching or re-reading flag and its element.
    template <class Item> void readUserPart(Item &m, bool Item::*repeat, const char *repeatName) const
    {
        m.my_start_date = date("my_start_date");
        m.my_finish_date = date("my_finish_date");
        m.my_score = int32("my_score");
        m.my_status = int32("my_status");
        if (m.my_status == 0)
            m.my_status = 1;
        m.*repeat = text(repeatName).trimmed() == QLatin1String("1");
        if (m.*repeat && m.my_status == 2)
            m.my_status = 1;
        m.my_tags = text("my_tags");
        if (m.my_tags == QLatin1String("undefined"))
            m.my_tags.clear();
        m.my_last_updated = double(int64("my_last_updated"));
    }

private:
    struct Child {
        QStringView name;
        QStringView value;
    };
    // The element's content as written, CDATA wrapper included; null when
    // the item has no such element.
    QStringView raw(const char *name) const;
    // The content with its CDATA wrapper removed, before unescaping.
    QString content(QStringView raw) const;

    const TLibXML2 &m_node;
    bool m_fromCache;
    QVarLengthArray<Child, 32> m_children;
};

} // namespace kestrel
