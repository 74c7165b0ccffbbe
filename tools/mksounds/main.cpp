// Synthesises the program's built-in sounds (short 16-bit mono WAV files)
// and writes the .qrc that packs them under ":/sounds/<NAME>".
//   kestrel-mksounds OUTPUT_DIR
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The sample rate from which every sample count and the WAV header's rate fields are derived.
constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

enum Wave { Sine, Square, Saw, Bell };

// One note: a glide from f0 to f1 Hz over ms milliseconds.
struct Note {
    // A note whose f0 is 0 renders silence of the given length; the sound table uses such notes as
    // gaps between tones.
    double f0, f1;
    int ms;
    Wave wave;
    double vibrato = 0; // depth in Hz, at 6 Hz
};

struct Sound {
    const char *name;
    std::vector<Note> notes;
};

// The twenty sounds in the order of the settings' choices 1 to 20.
const std::vector<Sound> &sounds()
{
    static const std::vector<Sound> s = {
        {"AUUU", {{520, 300, 450, Sine, 12}}},
        {"AUUU2", {{600, 620, 120, Sine}, {600, 320, 380, Sine, 10}}},
        {"IAAAHH", {{300, 900, 550, Saw, 8}}},
        {"URUSAI", {{180, 180, 120, Square}, {0, 0, 40, Sine}, {160, 140, 200, Square}}},
        {"URUSAI1",
         {{220, 200, 90, Saw}, {0, 0, 30, Sine}, {220, 200, 90, Saw}, {0, 0, 30, Sine}, {180, 150, 160, Saw}}},
        {"DAME", {{660, 660, 160, Square}, {0, 0, 40, Sine}, {440, 430, 260, Square}}},
        {"ERROR", {{330, 330, 180, Square}, {0, 0, 60, Sine}, {220, 220, 300, Square}}},
        {"ERROR2",
         {{880, 880, 90, Square}, {0, 0, 50, Sine}, {880, 880, 90, Square}, {0, 0, 50, Sine}, {880, 880, 90, Square}}},
        {"ERROR3", {{400, 150, 420, Saw}}},
        {"ERROR4", {{200, 200, 400, Square, 20}}},
        {"ERROR5", {{700, 500, 140, Sine}, {500, 300, 140, Sine}, {300, 200, 220, Sine}}},
        {"ERROR6", {{150, 150, 250, Saw}, {0, 0, 50, Sine}, {150, 150, 250, Saw}}},
        {"GOMENNASAI", {{784, 784, 120, Sine}, {659, 659, 120, Sine}, {523, 523, 120, Sine}, {392, 392, 260, Sine}}},
        {"KOREDEII", {{523, 523, 110, Bell}, {659, 659, 110, Bell}, {784, 784, 300, Bell}}},
        {"MISC1", {{1047, 1047, 350, Bell}}},
        {"MISC2", {{784, 784, 150, Bell}, {1175, 1175, 350, Bell}}},
        {"NANI", {{300, 300, 120, Sine}, {320, 620, 300, Sine}}},
        {"POIPOI", {{400, 900, 110, Sine}, {0, 0, 50, Sine}, {400, 900, 110, Sine}}},
        {"PYON", {{300, 1400, 220, Sine}}},
        {"TAIHEN",
         {{880, 880, 120, Square}, {660, 660, 120, Square}, {880, 880, 120, Square}, {660, 660, 120, Square}}},
    };
    return s;
}

double sample(Wave w, double phase)
{
    // Only the fractional part of the phase matters. Sine spans ±1, square ±0.6 and saw ramps
    // across ±0.7. Bell mixes 70% sine with 30% of a partial at 2.76 times the frequency.
    const double x = phase - std::floor(phase);
    switch (w) {
    case Sine: return std::sin(2 * kPi * x);
    case Square: return x < 0.5 ? 0.6 : -0.6;
    case Saw: return 0.7 * (2 * x - 1);
    case Bell: return std::sin(2 * kPi * x) * 0.7 + std::sin(2 * kPi * 2.76 * x) * 0.3;
    }
    return 0;
}

std::vector<int16_t> render(const Sound &s)
{
    std::vector<int16_t> pcm;
    for (const Note &n : s.notes) {
        // For example, 450 ms at 22050 Hz gives 450 * 22050 / 1000 = 9922 samples. The phase
        // restarts at 0 for each note.
        const int count = n.ms * kRate / 1000;
        double phase = 0;
        for (int i = 0; i < count; ++i) {
            const double t = double(i) / count;
            // The frequency glides linearly from f0 to f1, and vibrato adds a 6 Hz wobble of the
            // given depth. Because the phase accumulates f / kRate per sample, the waveform stays
            // continuous through the glide.
            double f = n.f0 + (n.f1 - n.f0) * t;
            f += n.vibrato * std::sin(2 * kPi * 6 * i / kRate);
            phase += f / kRate;
            // Short fades at both ends, a longer decay for bells.
            const double attack = std::min(1.0, i / (0.008 * kRate));
            const double release = std::min(1.0, (count - i) / (0.015 * kRate));
            const double decay = n.wave == Bell ? std::exp(-4.0 * t) : 1.0;
            // The 0.5 factor keeps peaks at half of full scale; for example, a square wave peaks
            // at 0.3, which is about 9830.
            const double v = n.f0 > 0 ? sample(n.wave, phase) * attack * release * decay * 0.5 : 0.0;
            pcm.push_back(int16_t(std::lround(v * 32767)));
        }
    }
    return pcm;
}

void put16(std::ofstream &o, uint16_t v)
{
    // Writes the low byte first, which is the little-endian order WAV fields use.
    const char b[2] = {char(v & 0xff), char(v >> 8)};
    o.write(b, 2);
}

void put32(std::ofstream &o, uint32_t v)
{
    put16(o, uint16_t(v & 0xffff));
    put16(o, uint16_t(v >> 16));
}

bool writeWav(const std::string &path, const std::vector<int16_t> &pcm)
{
    std::ofstream o(path, std::ios::binary | std::ios::trunc);
    // Each sample takes two bytes. The RIFF size is the 36 header bytes after the size field plus
    // the data bytes.
    const uint32_t bytes = uint32_t(pcm.size() * 2);
    o.write("RIFF", 4);
    put32(o, 36 + bytes);
    o.write("WAVEfmt ", 8);
    put32(o, 16);
    put16(o, 1); // PCM
    put16(o, 1); // mono
    put32(o, kRate);
    // The byte rate is 22050 * 2 = 44100, followed by a block alignment of 2 bytes and 16 bits per
    // sample.
    put32(o, kRate * 2);
    put16(o, 2);
    put16(o, 16);
    o.write("data", 4);
    put32(o, bytes);
    for (const int16_t v : pcm)
        put16(o, uint16_t(v));
    // Returns the stream state, which is false if opening the file or any write failed.
    return bool(o);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kestrel-mksounds OUTPUT_DIR\n");
        return 2;
    }
    const std::string out = argv[1];
    // The .qrc's own failures are only seen in the final return value. A WAV that cannot be
    // written stops the program and leaves the .qrc unfinished.
    std::ofstream qrc(out + "/Sounds.qrc", std::ios::trunc);
    qrc << "<RCC>\n  <qresource prefix=\"/sounds\">\n";
    // The table order sets the order of the files and of the .qrc entries.
    for (const Sound &s : sounds()) {
        if (!writeWav(out + "/" + s.name + ".wav", render(s))) {
            std::fprintf(stderr, "kestrel-mksounds: cannot write %s/%s.wav\n", out.c_str(), s.name);
            return 1;
        }
        qrc << "    <file alias=\"" << s.name << "\">" << s.name << ".wav</file>\n";
    }
    qrc << "  </qresource>\n</RCC>\n";
    return qrc ? 0 : 1;
}
