/*
 * Reads and writes the value of one settings control by testing its widget type with qobject_cast,
 * in a fixed order. The key matters only for combo boxes, where the language key is stored as text
 * and other keys as an item index. A widget of any other type reads as an invalid QVariant and is
 * left unchanged on write.
 */
#include "gui/settings/ControlValues.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>

namespace kestrel {

namespace {

bool byText(const QString &key)
{
    // This is the only key stored by text; every other combo stores its index.
    return key == QLatin1String("Sys_Language");
}

} // namespace

QVariant ReadControl(const QWidget *w, const QString &key)
{
    if (auto *c = qobject_cast<const QComboBox *>(w))
        // A combo stored by text may show another caption and keep the text as data.
        return byText(key) ? QVariant(c->currentData().isValid() ? c->currentData().toString() : c->currentText())
                           : QVariant(c->currentIndex());
    // Check boxes, radio buttons and checkable tool buttons all read as a bool.
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        return b->isChecked();
    if (auto *s = qobject_cast<const QSlider *>(w))
        return s->value();
    if (auto *sp = qobject_cast<const QSpinBox *>(w))
        return sp->value();
    if (auto *e = qobject_cast<const QLineEdit *>(w))
        return e->text();
    return {};
}

void WriteControl(QWidget *w, const QString &key, const QVariant &value)
{
    if (auto *c = qobject_cast<QComboBox *>(w)) {
        // For index keys, a value that does not convert to a number gives 0 from toInt.
        int index = value.toInt();
        if (byText(key)) {
            // For the text key, item data is tried first and the caption second. A value matching
            // neither leaves index at -1.
            index = c->findData(value.toString());
            if (index < 0)
                index = c->findText(value.toString());
        }
        c->setCurrentIndex(index);
        // If the selection is still outside 0..count-1 after the set, the combo is left with no
        // selection.
        if (c->currentIndex() < 0 || c->currentIndex() >= c->count())
            c->setCurrentIndex(-1);
    } else if (auto *b = qobject_cast<QAbstractButton *>(w)) {
        b->setChecked(value.toBool());
    } else if (auto *s = qobject_cast<QSlider *>(w)) {
        s->setValue(value.toInt());
    } else if (auto *sp = qobject_cast<QSpinBox *>(w)) {
        sp->setValue(value.toInt());
    } else if (auto *e = qobject_cast<QLineEdit *>(w)) {
        e->setText(value.toString());
        // Moving the cursor to 0 shows the start of a long text rather than its end.
        e->setCursorPosition(0);
    }
}

} // namespace kestrel
