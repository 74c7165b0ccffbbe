// The season browser with a season of 120 anime whose pictures are already
// in the cache: reading the pictures, filling the cards, making the card
// widgets, laying them out and painting the grid into a picture; and the
// grid painted again, as when it is scrolled or uncovered. Runs on Qt's
// offscreen platform.
#include "BenchSupport.h"
#include "gui/seasons/SeasonCardWidget.h"
#include "seasons/SeasonCard.h"

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace kestrel;

namespace {

// Also the count reported in the cards counter.
constexpr int kCards = 120;
// The width handed to SeasonFlowLayout, which derives the grid's columns and size from it.
constexpr int kWidth = 995;

// Built once per benchmark, outside the timing: 120 entries plus one JPEG per entry in the
// temporary folder, standing as the picture cache.
struct Season {
    QTemporaryDir dir;
    QList<SeasonAData> anime;

    Season()
    {
        // Picked by i % 6, so card 1 is "OVA" and card 6 is "TV".
        static const char *types[] = {"TV", "OVA", "Continuing OVA", "Movie", "Special", "ONA"};
        for (int i = 1; i <= kCards; ++i) {
            SeasonAData d;
            d.MyID = i;
            d.MalID = 1000 + i;
            d.Title = QStringLiteral("Generated Season Title Number %1").arg(i);
            // Each of the 240 'w' characters becomes "word ", giving a 1,200-character synopsis.
            d.Synopsis = QString(240, QLatin1Char('w')).replace(QLatin1Char('w'), QStringLiteral("word "));
            d.AType = QString::fromLatin1(types[i % 6]);
            d.ImgUrl = QStringLiteral("http://pictures.example/anime/%1l.jpg").arg(d.MalID);
            d.AirDate = QStringLiteral("Apr %1, 2021").arg(i % 28 + 1);
            // Two cards in three get a fixed end date; every third one gets "?".
            d.AirEndDate = i % 3 ? QStringLiteral("Jun 30, 2021") : QStringLiteral("?");
            d.Episodes = QStringLiteral("12");
            d.HasRelated = i % 2 ? QStringLiteral("Yes") : QStringLiteral("No");
            d.Duration = QStringLiteral("24 min");
            d.Genres = QStringLiteral("Action, Adventure, Comedy, Drama, Fantasy");
            // The file name comes from the id and the URL, the same way placeCards looks it up
            // again.
            d.Filename = SeasonPictureFileName(d.MalID, d.ImgUrl);
            QImage pic(kSeasonPictureWidth, kSeasonPictureHeight, QImage::Format_RGB32);
            // The hue steps by 3 degrees per card, wrapping at 360.
            pic.fill(QColor::fromHsv(i * 3 % 360, 120, 220));
            // Saved as JPEG at quality 90, so placeCards has real files to decode.
            pic.save(QDir(dir.path()).filePath(d.Filename), "JPG", 90);
            anime.append(d);
        }
    }
};

// Reads the pictures, fills the cards and lays their widgets out on `flow`.
TSeasonFlow placeCards(const Season &season, TSeasonCards &cards, QWidget &flow)
{
    // A fixed moment, so FillSeasonItem's output does not depend on the clock.
    const QDateTime now(QDate(2021, 5, 1), QTime(12, 0));
    for (const SeasonAData &d : season.anime) {
        auto card = std::make_unique<TSeasonCard>();
        card->data = d;
        // Decoded from disk on every call, which puts the picture reading inside the first
        // benchmark's timing.
        card->picture = QImage(QDir(season.dir.path()).filePath(d.Filename), "JPG");
        // Every fourth MalID passes true as the second argument.
        card->view = FillSeasonItem(card->data, d.MalID % 4 == 0, now, {});
        cards.push_back(std::move(card));
    }
    const TSeasonFlow f = SeasonFlowLayout(int(cards.size()), kWidth);
    flow.resize(f.size);
    for (size_t i = 0; i < cards.size(); ++i) {
        // Parented to flow, so the widgets go away with it. Each takes its card by reference, and
        // in both callers cards is declared before flow, so flow and its widgets are destroyed
        // first.
        auto *w = new TAnimeSeasons(*cards[i], &flow);
        // Row-major placement: column i % columns times the card width, row i / columns times the
        // card height. With 5 columns, card 7 sits in column 2, row 1.
        w->move(int(i) % f.columns * kSeasonCardWidth, int(i) / f.columns * kSeasonCardHeight);
    }
    return f;
}

void BM_SeasonCardsCachedLayoutPaint(benchmark::State &state)
{
    bench::widgetApp();
    Season season;
    QImage target;
    for (auto _ : state) {
        TSeasonCards cards;
        QWidget flow;
        const TSeasonFlow f = placeCards(season, cards, flow);
        // A fresh target of the grid's size on each iteration, filled with the background before
        // the widgets render onto it.
        target = QImage(f.size, QImage::Format_ARGB32_Premultiplied);
        target.fill(QColor(108, 126, 249));
        QPainter painter(&target);
        flow.render(&painter);
        // Painting is ended before the bits are read.
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["cards"] = kCards;
}
BENCHMARK(BM_SeasonCardsCachedLayoutPaint)->Unit(benchmark::kMillisecond);

void BM_SeasonCardsRepaint(benchmark::State &state)
{
    bench::widgetApp();
    Season season;
    TSeasonCards cards;
    QWidget flow;
    const TSeasonFlow f = placeCards(season, cards, flow);
    QImage target(f.size, QImage::Format_ARGB32_Premultiplied);
    // The painter is a local of the lambda, so painting ends each time the lambda returns.
    const auto paint = [&] {
        target.fill(QColor(108, 126, 249));
        QPainter painter(&target);
        flow.render(&painter);
    };
    // Done outside the loop, so the timed iterations measure only repaints of a grid that has
    // already been painted once.
    paint(); // the first paint
    for (auto _ : state) {
        paint();
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["cards"] = kCards;
}
BENCHMARK(BM_SeasonCardsRepaint)->Unit(benchmark::kMillisecond);

// The floor: the same picture of the grid's size filled and painted over once.
void BM_GridFloor(benchmark::State &state)
{
    bench::widgetApp();
    // The same layout call as placeCards, so the picture matches the real grid's size.
    const TSeasonFlow f = SeasonFlowLayout(kCards, kWidth);
    QImage target(f.size, QImage::Format_ARGB32_Premultiplied);
    // A plain white image drawn with a single drawImage: the cost of filling and copying a
    // grid-sized picture, with no widgets involved.
    QImage cardsPicture(f.size, QImage::Format_ARGB32_Premultiplied);
    cardsPicture.fill(Qt::white);
    for (auto _ : state) {
        target.fill(QColor(108, 126, 249));
        QPainter painter(&target);
        painter.drawImage(0, 0, cardsPicture);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_GridFloor)->Unit(benchmark::kMillisecond);

} // namespace
