// A stand-in for the G15 daemon's client library: the same entry points,
// with what they were given kept for the tests, which load it too and read
// it through the fake_g15_* functions.
#include <cstring>
#include <vector>

namespace {

struct State {
    bool refuse = false;
    int open = 0;     // screens open now
    int opened = 0;   // screens ever opened
    int screenType = -1;
    int switches = 0; // foreground switches asked for
    unsigned long keys = 0;
    std::vector<char> last;
    int frames = 0;
};
State state;

} // namespace

extern "C" {

__attribute__((visibility("default"))) int new_g15_screen(int screentype)
{
    if (state.refuse)
        return -1;
    state.screenType = screentype;
    ++state.open;
    ++state.opened;
    return 40 + state.opened;
}

__attribute__((visibility("default"))) int g15_close_screen(int sock)
{
    --state.open;
    return 0;
}

__attribute__((visibility("default"))) int g15_send(int sock, char *buf, unsigned int len)
{
    state.last.assign(buf, buf + len);
    ++state.frames;
    return int(len);
}

__attribute__((visibility("default"))) unsigned long g15_send_cmd(int sock, unsigned char command, unsigned char value)
{
    switch (command) {
    case 'k': return state.keys;
    case 'v': return 0; // never in the foreground until asked
    case 'p': ++state.switches; return 0;
    default: return 0;
    }
}

// For the tests.
__attribute__((visibility("default"))) void fake_g15_reset(int refuse)
{
    state = State();
    state.refuse = refuse != 0;
}
__attribute__((visibility("default"))) void fake_g15_keys(unsigned long keys)
{
    state.keys = keys;
}
__attribute__((visibility("default"))) int fake_g15_counts(int which)
{
    const int values[] = {state.open, state.opened, state.screenType, state.switches, state.frames};
    return which >= 0 && which < 5 ? values[which] : -1;
}
__attribute__((visibility("default"))) int fake_g15_frame(char *out, int size)
{
    const int n = int(state.last.size()) < size ? int(state.last.size()) : size;
    if (n > 0)
        std::memcpy(out, state.last.data(), size_t(n));
    return int(state.last.size());
}
}
