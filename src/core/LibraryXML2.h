#pragma once
// The program's own small reader and writer for its XML-like text files.
// Elements are found by plain text search for "<name>" and "</name>": no
// attributes, comments or nesting of an element inside one of the same name.
// One object either reads a document or builds a new one.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringConverter>
#include <QStringList>

namespace kestrel {

class TLibXML2 {
public:
    // Create: an empty document; loads fName when one is given.
    explicit TLibXML2(const QString &fName = QString());

    // Positions count UTF-16 code units from 1. For an empty element the end
    // is the start minus 1. An element without a closing tag is counted in
    // Nodes but has no entry in NodeLocsEnd.
    QList<quint32> NodeLocsStart;
    QList<quint32> NodeLocsEnd;
    QString EntryNode;
    QString ExitNode;
    QString Data;
    quint32 Nodes = 0;
    QString NodeData;
    bool SkipEmptyZeroNodes = false;

    // Loading. A missing file leaves the document empty.
    void LoadFromFile(const QString &tf);
    void AssignTS(const QStringList &ts);
    void LoadFromStream(const QByteArray &st, QStringConverter::Encoding Encoding);
    void ClearData();

    // Reading: select elements, load one, read its children.
    void SetMainNode(const QString &it);
    bool LoadNode(quint32 itm);
    // The same without copying: NodeView shows the element in Data (until
    // Data changes); GetItem does not see it.
    bool SelectNode(quint32 itm);
    // The element SelectNode or LoadNode chose.
    QStringView NodeView() const
    {
        return m_viewFrom >= 0 ? QStringView(Data).sliced(m_viewFrom, m_viewSize) : QStringView(NodeData);
    }
    void CloseNode() {}
    QString GetItem(const QString &it, bool UnEscape = false) const;
    int GetItemInt(const QString &it) const;
    qint64 GetItemInt64(const QString &it) const;
    QString GetItemCase(const QString &it) const;
    int GetItemIntCase(const QString &it) const;
    qint64 GetItemInt64Case(const QString &it) const;

    // Writing; every line ends with CR LF.
    void WNew();
    void WAddData(const QString &s);
    void WOpenNode(const QString &name, const QString &comment = QString());
    void WOpenSubNode(const QString &name, const QString &comment = QString());
    void WCloseSubNode(const QString &name);
    void WCloseNode(const QString &name);
    void WAddChild(const QString &child, const QString &xmldata);
    void WAddChild(const QString &child, const QString &xmldata, bool EscapeChars, bool IncludeCData,
                   const QString &comment = QString());
    void WAddChildInt(const QString &child, int xmldata);
    void WAddChildInt(const QString &child, int xmldata, bool IncludeCData, const QString &comment = QString());
    void WAddChildInt64(const QString &child, qint64 xmldata);
    // Writes Header + CR LF + Data (or Data alone) atomically, creating the
    // folder when missing. Unicode encodings get a byte-order mark. On failure
    // returns false with the reason in *error; the document stays in memory.
    bool WSave(const QString &FileName, const QString &Header = QString(),
               QStringConverter::Encoding Encoding = QStringConverter::Utf8, QString *error = nullptr) const;

    // The escaping of WAddChild and the unescaping of GetItem.
    static QString Escape(const QString &s);
    static QString UnEscape(const QString &s);
    // A whole decimal number with an optional sign; anything else gives 0.
    static qint64 ToInt64(const QString &s);
    static int ToInt(const QString &s);

private:
    void addChildLine(const QString &child, const QString &value, const QString &comment);
    qsizetype m_viewFrom = -1;
    qsizetype m_viewSize = 0;
};

} // namespace kestrel
