// The search answers: the older interface's XML entries (anime and manga)
// and the REST search page, read into result rows, sorted by every column.
#include "platform/FileUtil.h"
#include "search/SearchEntries.h"
#include "search/SearchResultModel.h"
#include "FuzzSupport.h"

using namespace kestrel;

KESTREL_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytes(data, size);
    const QString text = platform::decodeText(bytes);
    for (bool manga : {false, true}) {
        QList<TSearchEntry> rows = ReadSearchEntries(text, manga);
        ReadApiSearchPage(bytes, manga, rows);
        TSearchResultModel model(manga);
        model.setRows(rows);
        for (int column = 0; column < model.columnCount(); ++column) {
            model.sortBy(column);
            (void)model.data(model.index(0, column), Qt::BackgroundRole);
        }
    }
    return 0;
}
