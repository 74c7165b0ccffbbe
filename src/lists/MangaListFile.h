#pragma once
// The manga list file format: the cache mlist4.xml and the document a
// download is turned into, written by one writer.
#include "lists/ListCore.h"

namespace kestrel {

class TManga;

class TMangaListWriter : public TListWriter {
public:
    static constexpr const char *Manga = "manga";
    // cache: also the real chapter and volume counts, as the cache keeps them.
    void addManga(const TManga &m, bool cache);
};

} // namespace kestrel
