#pragma once
// A one-line label that never asks for the width of its text: a text longer
// than the room it gets ends in "..." and shows whole in its tooltip.
#include <QLabel>

namespace kestrel {

class TElidedLabel : public QLabel {
public:
    explicit TElidedLabel(const QString &text, QWidget *parent = nullptr);

    void setFullText(const QString &text);
    const QString &fullText() const { return m_text; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();

    QString m_text;
};

} // namespace kestrel
