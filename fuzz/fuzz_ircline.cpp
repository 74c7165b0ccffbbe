// Lines from an IRC server and what the chat makes of them: the parser, the
// nick's episode, the spoiler filter and the plain text shown; and the
// OAuth answers read from Twitter.
#include "chat/ChatRules.h"
#include "chat/IrcMessage.h"
#include "service/OAuth1.h"
#include "FuzzSupport.h"

using namespace kestrel;

KESTREL_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray in = fuzz::bytes(data, size);
    if (const auto m = ParseIrcLine(in)) {
        const QString nick = m->nick();
        (void)FilteredChatLine(ChatFilter::HideHigherEpisodes, false, 5, nick, m->param(1));
        (void)IrcCommandBytes(m->param(m->params.size() - 1));
    }
    (void)ParseOAuthForm(in);
    (void)ParseOAuthHeader(in);
    return 0;
}
