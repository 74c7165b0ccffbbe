#pragma once
// The service's web data of one anime: its information fragment read from the
// web site and cut into plain text.
#include "core/Endpoints.h"
#include "service/HttpClient.h"
#include "service/NowPlayingRecords.h"

#include <optional>

namespace kestrel {

class TSettings;

// The service's web data of an anime, cut from its information fragment;
// nothing when the page says "Not enough votes".
std::optional<LiveInfoSet> ParseLiveInfo(const QString &page);

// One read of the fragment: the answer's status (0: none, too slow or too
// large) and, on a 200, what it said.
struct RAnimeWebData {
    int status = 0;
    std::optional<LiveInfoSet> info;
};

class TAnimeWebReader {
public:
    TAnimeWebReader(const TSettings &settings, TEndpoints endpoints, int timeoutMs, qint64 maxBytes);

    // Blocking; the proxy settings are read again before every read.
    RAnimeWebData read(int animeId);
    // Gzip is asked for while the site answers with it.
    bool gzipAvailable() const { return m_gzip; }

private:
    const TSettings &m_settings;
    TEndpoints m_endpoints;
    THttpClient m_web;
    bool m_gzip = true;
};

} // namespace kestrel
