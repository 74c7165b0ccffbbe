#pragma once
// The detail panel's small widgets: the episode bar to drag, a combo box
// that reports its list opening, a label that reports clicks.
#include "gui/panels/AnimeListDelegate.h"
#include "panels/PanelLogic.h"

#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <functional>

namespace kestrel {

// The detail panel's episode bar; dragging with the left button picks an episode.
class TEpisodeBar : public QWidget {
public:
    explicit TEpisodeBar(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("APanelEpsControl"));
        setMinimumHeight(14);
        setMaximumHeight(14);
        setCursor(Qt::PointingHandCursor);
    }
    void setRow(const TAnimeRow &row)
    {
        m_row = row;
        update();
    }
    void setPosition(int position)
    {
        m_row.watched = position;
        update();
    }
    int maximum() const { return m_row.episodes; }
    int position() const { return m_row.watched; }
    std::function<void(int)> onDragged;
    TProgressColours colours;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        TAnimeListDelegate::paintBar(&p, rect().adjusted(0, -3, 5, 2), width() + 5, m_row, colours);
    }
    void mousePressEvent(QMouseEvent *e) override { drag(e); }
    void mouseMoveEvent(QMouseEvent *e) override { drag(e); }

private:
    void drag(QMouseEvent *e)
    {
        if (!(e->buttons() & Qt::LeftButton) || !isEnabled())
            return;
        const int pos = ProgressPositionAt(int(e->position().x()), width(), m_row.episodes, m_row.unknownEps);
        if (pos < 0)
            return;
        setPosition(pos);
        if (onDragged)
            onDragged(pos);
    }
    TAnimeRow m_row;
};

// A combo box that reports its list opening and closing.
class TPopupCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void(bool)> onPopup;
    void showPopup() override
    {
        if (onPopup)
            onPopup(true);
        QComboBox::showPopup();
    }
    void hidePopup() override
    {
        QComboBox::hidePopup();
        if (onPopup)
            onPopup(false);
    }
};

// A label that reports left and right clicks.
class TClickLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void(Qt::MouseButton)> onClick;

protected:
    void mousePressEvent(QMouseEvent *e) override
    {
        if (onClick)
            onClick(e->button());
        QLabel::mousePressEvent(e);
    }
};

} // namespace kestrel
