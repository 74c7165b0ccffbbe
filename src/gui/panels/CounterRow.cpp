/*
 * Builds and wires one count row of the detail panel. build creates the drag bar, the number edit,
 * the " /total" label and the -, + and Update buttons. connectTo hooks them to counts, which reads
 * the current item, and to request, which sends a new number. fill loads one item's values into
 * them. Call build, then connectTo, then fill for each item shown; a request disables the control
 * that sent it, and only fill turns it back on.
 */
#include "gui/panels/CounterRow.h"

#include "gui/panels/DetailWidgets.h"
#include "platform/Guard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrel {

void TCounterRow::build(QWidget *parent, QVBoxLayout *layout, const Names &names)
{
    auto makeButton = [parent](const char *name, const QString &text, const QString &hint) {
        auto *b = new QPushButton(text, parent);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        return b;
    };
    bar = new TEpisodeBar(parent);
    bar->setObjectName(QString::fromLatin1(names.bar));
    edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(names.edit));
    edit->setToolTip(names.editHint);
    // Six characters at most; the text is parsed only when it is sent, by EpisodeFromText.
    edit->setMaxLength(6);
    edit->setMaximumWidth(52);
    edit->setAlignment(Qt::AlignRight);
    last = new QLabel(parent);
    last->setObjectName(QString::fromLatin1(names.last));
    last->setTextFormat(Qt::PlainText);
    back = makeButton(names.back, QStringLiteral("-"), names.backHint);
    plus = makeButton(names.plus, QStringLiteral("+"), names.plusHint);
    update = makeButton(names.update, QStringLiteral("Update"), names.updateHint);
    // Both buttons hold a single character, so they get a narrow fixed width.
    for (QPushButton *b : {back, plus})
        b->setFixedWidth(26);
    auto *row = new QHBoxLayout;
    row->setSpacing(3);
    row->addWidget(new QLabel(names.caption, parent));
    row->addWidget(back);
    row->addWidget(edit);
    row->addWidget(last);
    row->addWidget(plus);
    row->addStretch(1);
    row->addWidget(update);
    layout->addWidget(bar);
    layout->addLayout(row);
}

void TCounterRow::connectTo(QObject *context, Counts counts, std::function<void(int)> request)
{
    // A drag only copies the bar's position into the edit and arms Update; nothing is sent until
    // Enter or Update.
    bar->onDragged = [this](int pos) {
        edit->setText(QString::number(pos));
        update->setEnabled(true);
    };
    QObject::connect(edit, &QLineEdit::textEdited, context,
                     guard("counter edited", [this] { update->setEnabled(true); }));
    // Shared by Enter and Update: it stops silently when counts reports no item or the text parses
    // to a negative number. Edit and Update stay disabled until the next fill, so a second Enter
    // cannot send twice.
    auto sendEdit = [this, counts, request] {
        int read = 0, count = 0;
        bool unknown = false;
        if (!counts(read, count, unknown))
            return;
        const int n = EpisodeFromText(edit->text(), count, unknown);
        if (n < 0)
            return;
        update->setEnabled(false);
        edit->setEnabled(false);
        request(n);
    };
    QObject::connect(edit, &QLineEdit::returnPressed, context, guard("counter enter", sendEdit));
    QObject::connect(update, &QPushButton::clicked, context, guard("counter update", sendEdit));
    QObject::connect(back, &QPushButton::clicked, context, guard("counter back", [this, counts, request] {
                         int read = 0, count = 0;
                         bool unknown = false;
                         // - goes no lower than 0: with read 3 it requests 2, and with read 0
                         // nothing is sent.
                         if (counts(read, count, unknown) && read > 0) {
                             back->setEnabled(false);
                             request(read - 1);
                         }
                     }));
    QObject::connect(plus, &QPushButton::clicked, context, guard("counter plus", [this, counts, request] {
                         int read = 0, count = 0;
                         bool unknown = false;
                         // + stops at the total unless the total is unknown: read 12 of 12 sends
                         // nothing, but read 12 with an unknown total requests 13.
                         if (counts(read, count, unknown) && (read < count || unknown)) {
                             plus->setEnabled(false);
                             request(read + 1);
                         }
                     }));
}

void TCounterRow::fill(const TAnimeRow &barRow, int read, int count, bool unknown)
{
    // The bar takes its position and maximum from barRow, which replaces any position a drag left
    // behind.
    bar->setRow(barRow);
    update->setEnabled(false);
    edit->setText(QString::number(read));
    // " /?" for an unknown total, otherwise for example " /24".
    last->setText(unknown ? QStringLiteral(" /?") : QStringLiteral(" /") + QString::number(count));
    // Re-enables whatever a request disabled; Update stays off until the next edit or drag.
    for (QWidget *w : std::initializer_list<QWidget *>{edit, back, plus, bar})
        w->setEnabled(true);
}

} // namespace kestrel
