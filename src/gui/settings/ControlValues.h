#pragma once
// The value a settings control holds, by the kind of control: buttons hold
// flags, drop-downs the item index (the language: the item text), sliders
// and spin boxes integers, edits texts.
#include <QString>
#include <QVariant>

class QWidget;

namespace kestrel {

QVariant ReadControl(const QWidget *control, const QString &key);
void WriteControl(QWidget *control, const QString &key, const QVariant &value);

} // namespace kestrel
