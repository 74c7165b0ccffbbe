/*
 * Builds the anime list's filter bar in two grid rows and reports user edits through onChanged.
 * Every filter widget's signal runs one shared lambda. That lambda stays silent while m_restoring
 * is set, so restore can change widgets without firing onChanged. filters() reads all widgets into
 * a fresh TAnimeFilters value on each call. showState derives the red labels and the All/Some
 * captions from that value. store and restore key each widget by its object name plus a property
 * name, so changing an object name loses that widget's stored value.
 */
#include "gui/panels/AnimeFilterBar.h"
#include "gui/shell/FormStorage.h"
#include "platform/Guard.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QToolButton>

namespace kestrel {

namespace {

// A group label is dark grey while its group shows everything and red once it hides something (see
// showState).
const QColor kLabelNormal(51, 51, 51);
const QColor kLabelChanged(255, 0, 0);

// A checkable push button that stays down while its filter is on; its checked state is what
// filters() and store read.
QPushButton *toggle(QWidget *parent, const char *name, const QString &caption, const QString &hint)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setCheckable(true);
    b->setToolTip(hint);
    return b;
}

// Menu entries start checked because a checked air status or type is one that is shown; reset
// checks them all again.
QAction *checkItem(QMenu *menu, const char *name, const QString &caption)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    a->setCheckable(true);
    a->setChecked(true);
    return a;
}

// Both text roles are set, so the colour shows whichever role the widget's style paints its text
// with.
void setLabelColour(QWidget *w, const QColor &c)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, c);
    pal.setColor(QPalette::ButtonText, c);
    w->setPalette(pal);
}

} // namespace

TAnimeFilterBar::TAnimeFilterBar(QWidget *parent, QLineEdit *textBox) : QWidget(parent)
{
    setObjectName(QStringLiteral("AnimeFilters"));
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);

    auto *row1 = new QHBoxLayout;
    m_labelAir = new QLabel(QStringLiteral("Air Status:"), this);
    m_labelAir->setObjectName(QStringLiteral("FilterLabelAir"));
    m_airButton = new QToolButton(this);
    m_airButton->setText(QStringLiteral("All"));
    // InstantPopup opens the menu on any click; the button has no action of its own.
    m_airButton->setPopupMode(QToolButton::InstantPopup);
    m_airButton->setMinimumWidth(64);
    auto *airMenu = new QMenu(m_airButton);
    m_airing = checkItem(airMenu, "FiltersAiring", QStringLiteral("Airing"));
    m_finished = checkItem(airMenu, "FiltersFinished", QStringLiteral("Finished"));
    m_notAired = checkItem(airMenu, "FiltersNotAired", QStringLiteral("Not yet aired"));
    m_airButton->setMenu(airMenu);
    m_labelType = new QLabel(QStringLiteral("Type:"), this);
    m_labelType->setObjectName(QStringLiteral("FilterLabelType"));
    m_typeButton = new QToolButton(this);
    m_typeButton->setText(QStringLiteral("All"));
    m_typeButton->setPopupMode(QToolButton::InstantPopup);
    m_typeButton->setMinimumWidth(64);
    auto *typeMenu = new QMenu(m_typeButton);
    m_typeTV = checkItem(typeMenu, "FiltersTypeTV", QStringLiteral("TV"));
    m_typeOVA = checkItem(typeMenu, "FiltersTypeOVA", QStringLiteral("OVA"));
    m_typeONA = checkItem(typeMenu, "FiltersTypeONA", QStringLiteral("ONA"));
    m_typeMovie = checkItem(typeMenu, "FiltersTypeMovie", QStringLiteral("Movie"));
    m_typeSpecial = checkItem(typeMenu, "FiltersTypeSpecial", QStringLiteral("Special"));
    m_typeMusic = checkItem(typeMenu, "FiltersTypeMusicVideo", QStringLiteral("Music Video"));
    m_typeButton->setMenu(typeMenu);
    // These object names are also the storage keys used by store and restore, e.g.
    // "filter30days.Down", so they must stay as they are.
    m_onlyNewEps = toggle(this, "FiltersOnlyNewEps", QStringLiteral("New eps"),
                          QStringLiteral("Only with unwatched episodes on disk"));
    m_onlyAllEps = toggle(this, "FiltersOnlyAllEps", QStringLiteral("All on disk"),
                          QStringLiteral("Only with every episode on disk"));
    m_notScored = toggle(this, "FiltersNotScored", QStringLiteral("Not scored"), QStringLiteral("Only not scored"));
    m_notStarted = toggle(this, "FiltersNotStarted", QStringLiteral("Not started"), QStringLiteral("Only not started"));
    m_30days =
        toggle(this, "filter30days", QStringLiteral("30 days"), QStringLiteral("Only changed in the last 30 days"));
    auto *reset = new QPushButton(QStringLiteral("Reset"), this);
    reset->setObjectName(QStringLiteral("AFiltersReset"));
    row1->addWidget(m_labelAir);
    row1->addWidget(m_airButton);
    row1->addSpacing(8);
    row1->addWidget(m_labelType);
    row1->addWidget(m_typeButton);
    row1->addSpacing(8);
    for (QWidget *w : std::initializer_list<QWidget *>{m_onlyNewEps, m_onlyAllEps, m_notScored, m_notStarted, m_30days})
        row1->addWidget(w);
    row1->addStretch(1);
    row1->addWidget(reset);
    grid->addLayout(row1, 0, 0);

    auto *row2 = new QHBoxLayout;
    m_labelSeason = new QLabel(QStringLiteral("Season:"), this);
    m_labelSeason->setObjectName(QStringLiteral("FilterLabelSeason"));
    m_allSeasons = new QRadioButton(QStringLiteral("All"), this);
    m_allSeasons->setObjectName(QStringLiteral("FiltersAllSeasons"));
    m_allSeasons->setChecked(true);
    // The by-season radio has no caption; the season combo and year box follow it in row 2.
    m_bySeason = new QRadioButton(this);
    m_bySeason->setObjectName(QStringLiteral("FiltersBySeason"));
    auto *seasons = new QButtonGroup(this);
    seasons->addButton(m_allSeasons);
    seasons->addButton(m_bySeason);
    m_seasonIndex = new QComboBox(this);
    m_seasonIndex->setObjectName(QStringLiteral("FiltersSeasonIndex"));
    m_seasonIndex->addItems(
        {QStringLiteral("Spring"), QStringLiteral("Summer"), QStringLiteral("Fall"), QStringLiteral("Winter")});
    m_seasonYear = new QSpinBox(this);
    m_seasonYear->setObjectName(QStringLiteral("FiltersSeasonYear"));
    // QSpinBox clamps values outside 1950..2050, including those from restore; it starts at the
    // current year.
    m_seasonYear->setRange(1950, 2050);
    m_seasonYear->setValue(QDate::currentDate().year());
    m_labelDate = new QLabel(QStringLiteral("Dates:"), this);
    m_labelDate->setObjectName(QStringLiteral("FilterLabelDate"));
    m_anyDates = new QRadioButton(QStringLiteral("Any dates"), this);
    m_anyDates->setObjectName(QStringLiteral("AFiltersAiredAnyDates2"));
    m_anyDates->setChecked(true);
    m_dateStarted = new QRadioButton(QStringLiteral("Started airing in.."), this);
    m_dateStarted->setObjectName(QStringLiteral("FiltersDateStarted2"));
    m_dateBetween = new QRadioButton(QStringLiteral("Aired between.."), this);
    m_dateBetween->setObjectName(QStringLiteral("FiltersDateBetween2"));
    // A QButtonGroup is exclusive by default, so exactly one of the three date radios is on,
    // starting with Any dates.
    auto *dates = new QButtonGroup(this);
    for (QRadioButton *r : {m_anyDates, m_dateStarted, m_dateBetween})
        dates->addButton(r);
    // The default range runs from January 1 of the current year to today.
    m_dateStart = new QDateEdit(QDate(QDate::currentDate().year(), 1, 1), this);
    m_dateStart->setObjectName(QStringLiteral("FiltersDateStart"));
    m_dateEnd = new QDateEdit(QDate::currentDate(), this);
    m_dateEnd->setObjectName(QStringLiteral("FiltersDateEnd"));
    for (QDateEdit *d : {m_dateStart, m_dateEnd}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    for (QWidget *w :
         std::initializer_list<QWidget *>{m_labelSeason, m_allSeasons, m_bySeason, m_seasonIndex, m_seasonYear})
        row2->addWidget(w);
    row2->addSpacing(12);
    for (QWidget *w : std::initializer_list<QWidget *>{m_labelDate, m_anyDates, m_dateStarted, m_dateBetween,
                                                       m_dateStart, m_dateEnd})
        row2->addWidget(w);
    row2->addStretch(1);
    grid->addLayout(row2, 1, 0);

    // The text filter is the main window's box when it has one.
    m_filterText = textBox;
    // Without a given box the bar makes its own and puts it before the last two row1 items. Row1
    // then holds 13 items: 2 labels, 2 menu buttons, 2 spacings, 5 toggles, the stretch and reset.
    // So count() - 2 = 11, which falls after the toggles and before the stretch.
    if (!m_filterText) {
        m_filterText = new QLineEdit(this);
        m_filterText->setObjectName(QStringLiteral("FiltersIncludeText"));
        row1->insertWidget(row1->count() - 2, m_filterText);
    }
    // These settings apply to the main window's box too, when one was given.
    m_filterText->setToolTip(QStringLiteral("Filter by Anime name/tags/genres"));
    m_filterText->setPlaceholderText(QStringLiteral("Name, tags, genres"));
    m_filterText->setClearButtonEnabled(true);

    // The single notifier that every filter signal calls; it does nothing while restore runs or
    // while no one listens.
    auto changed = [this] {
        if (onChanged && !m_restoring)
            onChanged();
    };
    // triggered and clicked fire on user action, not on setChecked, so the setChecked calls in
    // reset and restore do not notify through these connections.
    for (QAction *a :
         {m_airing, m_finished, m_notAired, m_typeTV, m_typeOVA, m_typeONA, m_typeMovie, m_typeSpecial, m_typeMusic})
        connect(a, &QAction::triggered, this, guard("AnimeFilterBar triggered", changed));
    for (QPushButton *b : {m_onlyNewEps, m_onlyAllEps, m_notScored, m_notStarted, m_30days})
        connect(b, &QPushButton::clicked, this, guard("AnimeFilterBar clicked", changed));
    for (QRadioButton *r : {m_allSeasons, m_bySeason, m_anyDates, m_dateStarted, m_dateBetween})
        connect(r, &QRadioButton::clicked, this, guard("AnimeFilterBar clicked", changed));
    // activated fires only when the user picks an item, not on setCurrentIndex.
    connect(m_seasonIndex, &QComboBox::activated, this, guard("AnimeFilterBar activated", changed));
    // valueChanged also fires on setValue, which m_restoring silences. A year change is reported
    // only while by-season is on, since the year matters for nothing else here.
    connect(m_seasonYear, &QSpinBox::valueChanged, this, guard("AnimeFilterBar valueChanged", [this, changed] {
                if (m_bySeason->isChecked())
                    changed();
            }));
    // dateChanged also fires on setDate. A date edit is reported only when a date mode other than
    // Any dates is on.
    for (QDateEdit *d : {m_dateStart, m_dateEnd})
        connect(d, &QDateEdit::dateChanged, this, guard("AnimeFilterBar dateChanged", [this, changed] {
                    if (!m_anyDates->isChecked())
                        changed();
                }));
    // textChanged fires on setText as well, so edits other code makes to the main window's box
    // also reach onChanged.
    connect(m_filterText, &QLineEdit::textChanged, this, guard("AnimeFilterBar textChanged", changed));
    // The local QPushButton named reset hides the member function, hence this->reset(). reset() is
    // itself silent, so the handler notifies once afterwards.
    connect(reset, &QPushButton::clicked, this, guard("AnimeFilterBar clicked", [this, changed] {
                this->reset();
                changed();
            }));
}

// Builds a fresh snapshot from the widgets on every call; nothing is cached.
TAnimeFilters TAnimeFilterBar::filters() const
{
    TAnimeFilters f;
    f.airing = m_airing->isChecked();
    f.finished = m_finished->isChecked();
    f.notAired = m_notAired->isChecked();
    f.typeTV = m_typeTV->isChecked();
    f.typeOVA = m_typeOVA->isChecked();
    f.typeONA = m_typeONA->isChecked();
    f.typeMovie = m_typeMovie->isChecked();
    f.typeSpecial = m_typeSpecial->isChecked();
    f.typeMusicVideo = m_typeMusic->isChecked();
    f.onlyNewEps = m_onlyNewEps->isChecked();
    f.onlyAllEps = m_onlyAllEps->isChecked();
    f.notScored = m_notScored->isChecked();
    f.notStarted = m_notStarted->isChecked();
    f.last30days = m_30days->isChecked();
    f.bySeason = m_bySeason->isChecked();
    // The season goes out as the combo's text, e.g. "Fall", while store saves its index.
    f.seasonName = m_seasonIndex->currentText();
    f.seasonYear = m_seasonYear->value();
    // Any dates wins if on, then Started; otherwise Between, which group exclusivity makes the
    // checked one.
    f.dateMode = m_anyDates->isChecked() ? TAnimeFilters::AnyDates
        : m_dateStarted->isChecked()     ? TAnimeFilters::StartedIn
                                         : TAnimeFilters::Between;
    f.dateStart = m_dateStart->date();
    f.dateEnd = m_dateEnd->date();
    f.text = m_filterText->text();
    return f;
}

// Unchecking OVA, for example, makes allTypes() false, so the Type label turns red and its button
// reads "Some". The change handlers in this file do not call this; restore calls it at its end.
void TAnimeFilterBar::showState()
{
    const TAnimeFilters f = filters();
    setLabelColour(m_labelAir, f.allAirStatus() ? kLabelNormal : kLabelChanged);
    setLabelColour(m_labelType, f.allTypes() ? kLabelNormal : kLabelChanged);
    // Season and date labels are judged from their radios directly rather than from the
    // TAnimeFilters value.
    setLabelColour(m_labelSeason, m_allSeasons->isChecked() ? kLabelNormal : kLabelChanged);
    setLabelColour(m_labelDate, m_anyDates->isChecked() ? kLabelNormal : kLabelChanged);
    m_airButton->setText(f.allAirStatus() ? QStringLiteral("All") : QStringLiteral("Some"));
    m_typeButton->setText(f.allTypes() ? QStringLiteral("All") : QStringLiteral("Some"));
}

namespace {

QString key(const QObject *o, const char *property)
{
    // For example, object "FiltersAiring" with "Checked" gives the key "FiltersAiring.Checked".
    return o->objectName() + QLatin1Char('.') + QLatin1String(property);
}

} // namespace

// Every widget is written on each call. Flags go through setFlag; numbers go as decimal strings
// and dates in ISO yyyy-MM-dd form.
void TAnimeFilterBar::store(TFormStorage &storage) const
{
    for (const QAction *a :
         {m_airing, m_finished, m_notAired, m_typeTV, m_typeOVA, m_typeONA, m_typeMovie, m_typeSpecial, m_typeMusic})
        storage.setFlag(key(a, "Checked"), a->isChecked());
    for (const QPushButton *b : {m_onlyNewEps, m_onlyAllEps, m_notScored, m_notStarted, m_30days})
        storage.setFlag(key(b, "Down"), b->isChecked());
    for (const QRadioButton *r : {m_allSeasons, m_bySeason, m_anyDates, m_dateStarted, m_dateBetween})
        storage.setFlag(key(r, "Checked"), r->isChecked());
    // The index is stored, not the text, so the combo's item order must stay Spring, Summer, Fall,
    // Winter for stored values to keep their meaning.
    storage.setValue(key(m_seasonIndex, "ItemIndex"), QString::number(m_seasonIndex->currentIndex()));
    storage.setValue(key(m_seasonYear, "Value"), QString::number(m_seasonYear->value()));
    for (const QDateEdit *d : {m_dateStart, m_dateEnd})
        storage.setValue(key(d, "Date"), d->date().toString(Qt::ISODate));
    storage.setValue(key(m_filterText, "Text"), m_filterText->text());
}

void TAnimeFilterBar::restore(const TFormStorage &storage)
{
    // m_restoring stays true for the whole call and returns to its earlier value on any exit. This
    // keeps the setValue, setDate and setText signals below from reaching onChanged.
    const QScopedValueRollback<bool> quiet(m_restoring, true);
    for (QAction *a :
         {m_airing, m_finished, m_notAired, m_typeTV, m_typeOVA, m_typeONA, m_typeMovie, m_typeSpecial, m_typeMusic})
        a->setChecked(storage.flag(key(a, "Checked"), a->isChecked()));
    for (QPushButton *b : {m_onlyNewEps, m_onlyAllEps, m_notScored, m_notStarted, m_30days})
        b->setChecked(storage.flag(key(b, "Down"), b->isChecked()));
    // One button of each group is on; a stored "FALSE" alone changes nothing.
    for (QRadioButton *r : {m_allSeasons, m_bySeason, m_anyDates, m_dateStarted, m_dateBetween})
        if (storage.flag(key(r, "Checked"), false))
            r->setChecked(true);
    // ok is set again by each toInt call, so reusing it for the year is fine.
    bool ok = false;
    const int season = storage.value(key(m_seasonIndex, "ItemIndex")).toInt(&ok);
    // Non-numeric or out-of-range indexes are ignored; e.g. a stored "7" with 4 seasons leaves the
    // combo as it is.
    if (ok && season >= 0 && season < m_seasonIndex->count())
        m_seasonIndex->setCurrentIndex(season);
    const int year = storage.value(key(m_seasonYear, "Value")).toInt(&ok);
    if (ok)
        m_seasonYear->setValue(year); // kept within 1950..2050
    for (QDateEdit *d : {m_dateStart, m_dateEnd}) {
        // A missing or malformed value parses to an invalid QDate and leaves the edit unchanged.
        const QDate date = QDate::fromString(storage.value(key(d, "Date")), Qt::ISODate);
        if (date.isValid())
            d->setDate(date);
    }
    // Checked with contains because an empty stored text is a real value; an absent key must not
    // clear the box.
    if (storage.contains(key(m_filterText, "Text")))
        m_filterText->setText(storage.value(key(m_filterText, "Text")));
    // Widgets changed silently above, so the labels and captions are brought up to date here.
    showState();
}

// setChecked emits neither clicked nor triggered, so this does not call onChanged. The season,
// year, dates and text keep their values; only the toggles, the menus and the two radio groups are
// reset.
void TAnimeFilterBar::reset()
{
    for (QPushButton *b : {m_onlyNewEps, m_onlyAllEps, m_notScored, m_notStarted, m_30days})
        b->setChecked(false);
    for (QAction *a :
         {m_airing, m_finished, m_notAired, m_typeTV, m_typeOVA, m_typeONA, m_typeMovie, m_typeSpecial, m_typeMusic})
        a->setChecked(true);
    m_allSeasons->setChecked(true);
    m_anyDates->setChecked(true);
}

} // namespace kestrel
