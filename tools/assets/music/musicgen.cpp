// musicgen: composes and synthesises the Quorvane soundtrack and encodes it
// as Ogg Vorbis.
//
//   musicgen SECTIONS.txt OUT.ogg
//
// The track runs at 145 beats per minute on the demo's own clock: beat b
// starts at sample frame round(b * 18248.27734375) at 44100 Hz, and every
// note onset is placed on exactly that frame. The arrangement follows the
// section plan (one "startBeat endBeat name" per line): each section is
// arranged by the word its name starts with, and each drop plays its own
// variation. The plan's "end BEAT" line is where the show stops: the last
// phrase lands on a final hit before it and the file is silent from that
// beat on. Everything is deterministic:
// fixed noise seeds, no clocks, no addresses, one thread.
//
// Signal flow: voices render straight into a stereo mix plus a mono reverb
// send and a mono delay send; kick-driven ducking is applied per voice, and
// each voice plays at the level the fader ride gives its section (calm
// sections well under the drops, builds rising into them). The
// master stage removes sub-sonic rumble, normalises the integrated loudness
// (ITU-R BS.1770 K-weighting with gating) and runs a look-ahead limiter on
// an oversampled peak estimate so that the encoded file stays below -1 dBFS
// true peak.

#include <vorbis/vorbisenc.h>
#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The rate is compiled in: the voices, the K-weighting filters, the limiter and the encoder set-up
// use it directly, and the filter limits and envelope times are worked out from it.
constexpr int SampleRate = 44100;
// The fraction is 71/256, so the constant and its products with quarter beats are exact in double
// precision. No rounding creeps in until frameOf picks the frame.
constexpr double FramesPerBeat = 18248.27734375;
constexpr double Pi = 3.14159265358979323846;
// main aims the measured loudness at this value and accepts a result within 0.1 of it.
constexpr double TargetLufs = -14.0;
constexpr double LimiterCeiling = 0.75; // about -2.5 dBFS before encoding

// Rounds an absolute beat to its frame, so errors don't add up along the track. Beat 4 gives
// 72993.109, hence 72993, while four separately rounded beats of 18248 would give 72992. Take
// lengths that must end on a beat as the difference of two results, as the risers in arrange do.
int64_t frameOf(double beat) { return std::llround(beat * FramesPerBeat); }
// Turns a length in beats into seconds without rounding to a frame, for the voices' duration
// arguments: beatSeconds(4.0) is about 1.655 s.
double beatSeconds(double beats) { return beats * FramesPerBeat / SampleRate; }
// Equal temperament with note 69 at 440 Hz, so 81 gives 880 and 57 gives 220. Fractional notes are
// valid, and pad uses them for its detuning.
double midiHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// ---------------------------------------------------------------- helpers

struct Rng {
    uint32_t state;
    // Zero must be kept out: shifts and exclusive-ors of zero give zero, so the generator would be
    // stuck there.
    explicit Rng(uint32_t seed) : state(seed ? seed : 1u) {}
    uint32_t nextU() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Keeps the upper 24 bits, which a float holds exactly, and scales them to -1 inclusive up to
    // 1 exclusive.
    float noise() { return static_cast<float>(nextU() >> 8) * (2.0f / 16777216.0f) - 1.0f; }
    // Same 24 bits scaled to 0 inclusive up to 1 exclusive, so the result can be used directly as
    // an oscillator phase.
    float unit() { return static_cast<float>(nextU() >> 8) * (1.0f / 16777216.0f); }
};

// Correction that rounds off the jump of a sawtooth over the one sample before and the one sample
// after its wrap. `t` is the phase in 0..1 and `dt` the phase step per sample; dt has to stay
// below 0.5 or the two regions overlap. At t = 0 it returns -1, so a saw there gives -1 - (-1) =
// 0, the middle of the jump. Away from the wrap it returns 0.
float polyBlep(float t, float dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0f;
    }
    if (t > 1.0f - dt) {
        t = (t - 1.0f) / dt;
        return t * t + t + t + 1.0f;
    }
    return 0.0f;
}

// Band-limited sawtooth oscillator.
struct Saw {
    float phase = 0.0f;
    // Returns the sample for the current phase and then advances. `dt` is frequency divided by
    // sample rate; since it is below 1, subtracting 1 once is enough to bring the phase back into
    // range.
    float step(float dt) {
        float v = 2.0f * phase - 1.0f - polyBlep(phase, dt);
        phase += dt;
        if (phase >= 1.0f) phase -= 1.0f;
        return v;
    }
};

// Band-limited pulse: difference of two saws half a duty apart.
struct Pulse {
    float phase = 0.0f;
    // The second saw runs one `duty` ahead of the first. Their half difference is -duty for most
    // of the cycle and 1 - duty while the second has wrapped and the first has not. With duty 0.25
    // that is -0.25 for three quarters and 0.75 for one quarter, which averages to zero, so the
    // pulse adds no constant offset. Keep duty between 0 and 1.
    float step(float dt, float duty) {
        float p2 = phase + duty;
        if (p2 >= 1.0f) p2 -= 1.0f;
        float a = 2.0f * phase - 1.0f - polyBlep(phase, dt);
        float b = 2.0f * p2 - 1.0f - polyBlep(p2, dt);
        phase += dt;
        if (phase >= 1.0f) phase -= 1.0f;
        return 0.5f * (a - b);
    }
};

// Trapezoidal state-variable filter.
struct Svf {
    float ic1 = 0, ic2 = 0, k = 1, a1 = 1, a2 = 0, a3 = 0;
    void set(double hz, double q) {
        // The tangent below grows without bound towards half the sample rate. The clamp stops at
        // 19845 Hz, so callers may pass swept cutoffs such as three times a 3200 Hz pitch without
        // checking.
        hz = std::clamp(hz, 10.0, SampleRate * 0.45);
        double g = std::tan(Pi * hz / SampleRate);
        // The damping is the reciprocal of q: a larger q gives a sharper resonance, and zero is
        // not allowed.
        k = static_cast<float>(1.0 / q);
        a1 = static_cast<float>(1.0 / (1.0 + g * (g + k)));
        a2 = static_cast<float>(g) * a1;
        a3 = static_cast<float>(g) * a2;
    }
    // Returns low-pass; band-pass and high-pass through the pointers.
    float tick(float v0, float* bp = nullptr, float* hp = nullptr) {
        float v3 = v0 - ic2;
        float v1 = a1 * ic1 + a2 * v3;
        float v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2 * v1 - ic1;
        ic2 = 2 * v2 - ic2;
        if (bp) *bp = v1;
        // What remains of the input once the damped band-pass and the low-pass are taken away is
        // the high-pass.
        if (hp) *hp = v0 - k * v1 - v2;
        return v2;
    }
    float lowpass(float v) { return tick(v); }
    float bandpass(float v) {
        float bp;
        tick(v, &bp);
        return bp;
    }
    float highpass(float v) {
        float hp;
        tick(v, nullptr, &hp);
        return hp;
    }
};

// ---------------------------------------------------------------- the plan

enum class Kind { Intro, Groove, Build, Drop, Break, Finale, Outro };

struct Section {
    int start = 0;
    int end = 0;
    std::string name;
    Kind kind = Kind::Groove;
};

// Matches by prefix, so a name such as "drop2" counts as a drop. No word in the table is the start
// of another, so the table's order doesn't matter. Without a match `kind` is left untouched and
// the result is false.
bool kindOf(const std::string& name, Kind& kind) {
    static const std::pair<const char*, Kind> words[] = {
        {"intro", Kind::Intro}, {"groove", Kind::Groove}, {"build", Kind::Build}, {"drop", Kind::Drop},
        {"break", Kind::Break}, {"finale", Kind::Finale}, {"outro", Kind::Outro}};
    for (const auto& [word, k] : words) {
        if (name.rfind(word, 0) == 0) {
            kind = k;
            return true;
        }
    }
    return false;
}

// Reads the sections and the end beat ("end BEAT": where the show stops;
// without it, the end of the last section).
bool readSections(const char* path, std::vector<Section>& out, int& endBeat) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "musicgen: cannot read %s\n", path);
        return false;
    }
    std::string line;
    // A negative value marks that no end line has been seen; it is replaced by a default after the
    // loop.
    endBeat = -1;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        // Tested before the section format, since an end line has a word where a section has its
        // first number. The prefix test also catches words like "ending", which the comparison
        // with "end" then rejects.
        if (line.rfind("end", 0) == 0) {
            std::string word;
            // The end has to lie beyond beat 8 because finalHitBeat reserves eight beats between
            // the last hit and the end.
            if (!(fields >> word >> endBeat) || word != "end" || endBeat <= 8) {
                std::fprintf(stderr, "musicgen: bad end line: %s\n", line.c_str());
                return false;
            }
            continue;
        }
        Section s;
        // A line that doesn't begin with two integers and a word is passed over without a message.
        if (!(fields >> s.start >> s.end >> s.name)) continue;
        // Sections must start at beat 0, follow each other without gap or overlap, have a positive
        // length and lie on four-beat bar lines. arrange relies on this when it divides a length
        // by 4 and steps in whole bars. For example "0 64 intro" may be followed by "64 96 build",
        // but not by "60 96 build".
        if (!kindOf(s.name, s.kind) || s.end <= s.start || (s.start % 4) || (s.end % 4) ||
            (!out.empty() && out.back().end != s.start) || (out.empty() && s.start != 0)) {
            std::fprintf(stderr, "musicgen: bad section line: %s\n", line.c_str());
            return false;
        }
        out.push_back(s);
    }
    if (out.empty()) {
        std::fprintf(stderr, "musicgen: no sections in %s\n", path);
        return false;
    }
    if (endBeat < 0) endBeat = out.back().end;
    // The track's buffers are sized from the last section's end, so the show may stop earlier than
    // that but not later.
    if (endBeat > out.back().end) {
        std::fprintf(stderr, "musicgen: end beat %d lies after the last section\n", endBeat);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- buses

// The mix's fader ride: each section plays at its own level, a build rises
// across its length. A voice takes the level of the moment it starts (a
// riser or a reversed cymbal the level of the beat it lands on), so a tail
// keeps the level it was played at and no level change clicks.
struct Fader {
    struct Ramp {
        int64_t from, to;  // frames
        double dbFrom, dbTo;
    };
    std::vector<Ramp> ramps;  // contiguous, in order

    float gainAt(int64_t frame) const {
        if (ramps.empty()) return 1.0f;
        auto it = std::upper_bound(ramps.begin(), ramps.end(), frame, [](int64_t f, const Ramp& r) { return f < r.to; });
        if (it == ramps.end()) --it;
        const double x = std::clamp(static_cast<double>(frame - it->from) / static_cast<double>(it->to - it->from), 0.0, 1.0);
        return static_cast<float>(std::pow(10.0, (it->dbFrom + (it->dbTo - it->dbFrom) * x) / 20.0));
    }
};

struct Mix {
    int64_t frames;
    std::vector<float> left, right, reverbSend, delaySend, duck;
    Fader fader;
    explicit Mix(int64_t n)
        : frames(n), left(n), right(n), reverbSend(n), delaySend(n), duck(n, 0.0f) {}

    float levelAt(int64_t frame) const { return fader.gainAt(frame); }

    // Adds to what is there, so voices can be rendered in whatever order suits the arranger. The
    // index is not checked: voices limit their loops with span first. The sends take the average
    // of the panned channels, so a centred voice sends its full level and a hard-panned one about
    // 0.71 of it.
    void add(int64_t i, float l, float r, float reverb, float delay) {
        left[i] += l;
        right[i] += r;
        float mono = 0.5f * (l + r);
        reverbSend[i] += mono * reverb;
        delaySend[i] += mono * delay;
    }
    // Gain for a voice that ducks by `depth`: with depth 0.85 and a duck value of 1 it is 0.15.
    // The curve is zero until buildDucking has run, so voices that use this have to be rendered
    // after it.
    float ducking(int64_t i, float depth) const { return 1.0f - depth * duck[i]; }
};

// Equal-power panning from -1 (left) to 1 (right), scaled so that the centre leaves both channels
// at 1. The extremes give about 1.414 on one side and 0 on the other; the sum of the squares stays
// 2.
void panGains(float pan, float& l, float& r) {
    double a = (std::clamp(pan, -1.0f, 1.0f) + 1.0) * 0.25 * Pi;
    l = static_cast<float>(std::cos(a) * std::sqrt(2.0));
    r = static_cast<float>(std::sin(a) * std::sqrt(2.0));
}

// Clips a voice's span [start, start + length) to the track.
bool span(const Mix& mix, int64_t start, double seconds, int64_t& count) {
    if (start >= mix.frames) return false;
    count = std::min<int64_t>(static_cast<int64_t>(seconds * SampleRate), mix.frames - start);
    return count > 0;
}

// ---------------------------------------------------------------- drums

// A short, tight kick: a pitch-swept sine driven into soft clipping (the
// overtones carry it on small speakers) with a band-passed beater click.
void kick(Mix& mix, int64_t at, float gain, Rng& rng) {
    const double length = 0.34;
    int64_t n;
    if (!span(mix, at, length, n)) return;
    gain *= mix.levelAt(at);
    Svf beater;
    beater.set(3500, 0.8);
    double phase = 0;
    for (int64_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / SampleRate;
        double hz = 52.0 + 115.0 * std::exp(-t / 0.026) + 420.0 * std::exp(-t / 0.0032);
        phase += hz / SampleRate;
        double amp = std::min(1.0, t / 0.001) * std::exp(-t / 0.11) * std::min(1.0, (length - t) / 0.04);
        double body = std::tanh(2.4 * std::sin(2 * Pi * phase)) * amp;
        double click = beater.bandpass(rng.noise()) * std::exp(-t / 0.005) * 1.1;
        float s = static_cast<float>((body * 0.9 + click) * gain);
        mix.add(at + i, s, s, 0.0f, 0.0f);
    }
}

void clap(Mix& mix, int64_t at, float gain, Rng& rng) {
    int64_t n;
    if (!span(mix, at, 0.45, n)) return;
    gain *= mix.levelAt(at);
    Svf fl, fr, hl, hr;
    fl.set(1300, 1.4);
    fr.set(1500, 1.4);
    hl.set(3200, 0.7);
    hr.set(3600, 0.7);
    for (int64_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / SampleRate;
        double env = 0;
        for (double burst : {0.0, 0.011, 0.022}) {
            if (t >= burst) env += std::exp(-(t - burst) / 0.005);
        }
        if (t >= 0.022) env += 0.6 * std::exp(-(t - 0.022) / 0.11);
        float l = (fl.bandpass(rng.noise()) * 2.2f + hl.highpass(rng.noise()) * 0.5f) * static_cast<float>(env * gain);
        float r = (fr.bandpass(rng.noise()) * 2.2f + hr.highpass(rng.noise()) * 0.5f) * static_cast<float>(env * gain);
        mix.add(at + i, l, r, 0.35f, 0.0f);
    }
}

void snare(Mix& mix, int64_t at, float gain, Rng& rng) {
    int64_t n;
    if (!span(mix, at, 0.3, n)) return;
    gain *= mix.levelAt(at);
    Svf hp;
    hp.set(1800, 0.7);
    double phase = 0;
    for (int64_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / SampleRate;
        phase += (190.0 + 60.0 * std::exp(-t / 0.01)) / SampleRate;
        double tone = std::sin(2 * Pi * phase) * std::exp(-t / 0.04) * 0.5;
        double noise = hp.highpass(rng.noise()) * std::exp(-t / 0.08);
        float s = static_cast<float>((tone + noise) * gain);
        mix.add(at + i, s, s, 0.3f, 0.0f);
    }
}

void hat(Mix& mix, int64_t at, float gain, bool open, float pan, Rng& rng) {
    int64_t n;
    if (!span(mix, at, open ? 0.4 : 0.12, n)) return;
    gain *= mix.levelAt(at);
    Svf hp;
    hp.set(open ? 7000 : 8500, 0.8);
    float gl, gr;
    panGains(pan, gl, gr);
    double decay = open ? 0.1 : 0.022;
    for (int64_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / SampleRate;
        float s = hp.highpass(rng.noise()) * static_cast<float>(std::exp(-t / decay) * gain);
        mix.add(at + i, s * gl, s * gr, 0.1f, 0.0f);
    }
}

// A ride: six detuned square partials, metallic and bright, high-passed.
void ride(Mix& mix, int64_t at, float gain, float pan) {
    int64_t n;
    if (!span(mix, at, 0.6, n)) return;
    gain *= mix.levelAt(at);
    static const double partials[6] = {587.3, 845.2, 1108.7, 1390.4, 1683.9, 2217.5};
    double phase[6] = {0.1, 0.37, 0.62, 0.05, 0.81, 0.44};
    Svf hp, bp;
    hp.set(6000, 0.7);
    bp.set(9500, 0.9);
    float gl, gr;
    panGains(pan, gl, gr);
    for (int64_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / SampleRate;
        double metal = 0;
        for (int p = 0; p < 6; ++p) {
            phase[p] += partials[p] / SampleRate;
            phase[p] -= std::floor(phase[p]);
            metal += phase[p] < 0.5 ? 1.0 : -1.0;
        }
        float h = hp.highpass(static_cast<float>(metal / 6.0));
        float s = (h + 0.5f * bp.bandpass(h)) *
                  static_cast<float>((0.35 * std::exp(-t / 0.012) + std::exp(-t / 0.18)) * std::min(1.0, (0.6 - t) / 0.05) * gain);
        mix.add(at + i, s * gl, s * gr, 0.15f, 0.0f);
    }
}

// A pitched tom for fills: a falling sine with a little noise on the attack.
void tom(Mix& mix, int64_t at, double hz, float gain, float pan, Rng& rng) {
    int64_t n;
    if (!span(mix, at, 0.35, n)) return;
    gain *= mix.levelAt(at);
    float gl, gr;
    panGains(pan, gl, gr);
    Svf bp;
    bp.set(hz * 6, 1.0);
    double phase = 0;
    for (int64_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / SampleRate;
        phase += hz * (1.0 + 0.6 * std::exp(-t / 0.03)) / SampleRate;
        double body = std::tanh(1.5 * std::sin(2 * Pi * phase)) * std::exp(-t / 0.12);
        double skin = bp.bandpass(rng.noise()) * std::exp(-t / 0.02);
        float s = static_cast<float>((body + skin) * std::min(1.0, (0.35 - t) / 0.03) * gain);
        mix.add(at + i, s * gl, s * gr, 0.3f, 0.0f);
    }
}

// A laser: a bright pulse falling three octaves, bounced by the delay.
void zap(Mix& mix, int64_t at, float gain, float pan) {
    const double length = 0.22;
    int64_t n;
    if (!span(mix, at, length, n)) return;
    gain *= mix.levelAt(at);
    float gl, gr;
    panGains(pan, gl, gr);
    Pulse osc;
    Svf lp;
    for (int64_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / SampleRate;
        double hz = 3200.0 * std::exp2(-3.0 * t / length);
        if ((i & 15) == 0) lp.set(hz * 3.0, 1.5);
        double env = std::min(1.0, t / 0.002) * std::exp(-t / 0.08) * std::min(1.0, (length - t) / 0.03);
        float s = lp.lowpass(osc.step(static_cast<float>(hz / SampleRate), 0.25f)) * static_cast<float>(env * gain);
        mix.add(at + i, s * gl, s * gr, 0.1f, 0.5f);
    }
}

void crash(Mix& mix, int64_t at, float gain, Rng& rng) {
    int64_t n;
    if (!span(mix, at, 3.0, n)) return;
    gain *= mix.levelAt(at);
    Svf hl, hr;
    hl.set(4500, 0.6);
    hr.set(5000, 0.6);
    for (int64_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / SampleRate;
        float env = static_cast<float>(std::exp(-t / 0.8) * std::min(1.0, (3.0 - t) / 0.3) * gain);
        mix.add(at + i, hl.highpass(rng.noise()) * env, hr.highpass(rng.noise()) * env, 0.3f, 0.0f);
    }
}

// A cymbal swelling backwards into the beat at `until`.
void reverseCymbal(Mix& mix, int64_t until, int64_t length, float gain, Rng& rng) {
    const int64_t at = until - length;
    int64_t n;
    if (at < 0 || !span(mix, at, static_cast<double>(length) / SampleRate, n)) return;
    gain *= mix.levelAt(until);
    Svf hl, hr;
    hl.set(5000, 0.6);
    hr.set(5500, 0.6);
    for (int64_t i = 0; i < n; ++i) {
        double x = static_cast<double>(i) / static_cast<double>(length);
        float env = static_cast<float>(x * x * x * gain);
        mix.add(at + i, hl.highpass(rng.noise()) * env, hr.highpass(rng.noise()) * env, 0.3f, 0.0f);
    }
}

// A deep sine boom under the first beat of a drop.
void impact(Mix& mix, int64_t at, float gain) {
    int64_t n;
    if (!span(mix, at, 1.6, n)) return;
    gain *= mix.levelAt(at);
    double phase = 0;
    for (int64_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / SampleRate;
        phase += (42.0 + 60.0 * std::exp(-t / 0.08)) / SampleRate;
        float s = static_cast<float>(std::sin(2 * Pi * phase) * std::min(1.0, t / 0.004) * std::exp(-t / 0.3) *
                                     std::min(1.0, (1.6 - t) / 0.2) * gain);
        mix.add(at + i, s, s, 0.15f, 0.0f);
    }
}

// Filtered noise sweeping upward over a build-up.
void riser(Mix& mix, int64_t at, int64_t length, float gain, Rng& rng) {
    int64_t n;
    if (!span(mix, at, static_cast<double>(length) / SampleRate, n)) return;
    gain *= mix.levelAt(at + length);
    Svf fl, fr;
    for (int64_t i = 0; i < n; ++i) {
        double x = static_cast<double>(i) / static_cast<double>(length);
        if ((i & 31) == 0) {
            double hz = 250.0 * std::pow(40.0, x);
            fl.set(hz, 2.5);
            fr.set(hz * 1.06, 2.5);
        }
        float env = static_cast<float>(x * x * gain * 2.5);
        mix.add(at + i, fl.bandpass(rng.noise()) * env, fr.bandpass(rng.noise()) * env, 0.4f, 0.0f);
    }
}

// ---------------------------------------------------------------- tonal voices

// The bass: two detuned saws, low-passed with a pluck on the cutoff and
// driven a little so that its overtones speak in the mids, over a quiet
// sine an octave below for weight. Ducks under the kick.
void bass(Mix& mix, int64_t at, double seconds, int note, float gain, double cutoff) {
    int64_t n;
    if (!span(mix, at, seconds + 0.02, n)) return;
    gain *= mix.levelAt(at);
    Saw a, b;
    Svf lp;
    float hz = static_cast<float>(midiHz(note));
    double subPhase = 0;
    for (int64_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / SampleRate;
        if ((i & 15) == 0) lp.set(cutoff * (1.0 + 4.0 * std::exp(-t / 0.06)), 1.3);
        float osc = 0.5f * (a.step(hz * 1.004f / SampleRate) + b.step(hz * 0.996f / SampleRate));
        subPhase += 0.5 * hz / SampleRate;
        double sub = std::sin(2 * Pi * subPhase);
        double env = std::min(1.0, t / 0.002) * std::min(1.0, std::max(0.0, (seconds + 0.02 - t) / 0.02));
        double body = std::tanh(1.8 * lp.lowpass(osc)) * 0.8 + sub * 0.3;
        float s = static_cast<float>(body * env * gain) * mix.ducking(at + i, 0.85f);
        mix.add(at + i, s, s, 0.0f, 0.0f);
    }
}

void subBass(Mix& mix, int64_t at, double seconds, int note, float gain) {
    int64_t n;
    if (!span(mix, at, seconds + 0.3, n)) return;
    gain *= mix.levelAt(at);
    double hz = midiHz(note), phase = 0;
    for (int64_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / SampleRate;
        phase += hz / SampleRate;
        double env = std::min(1.0, t / 0.15) * std::min(1.0, std::max(0.0, (seconds + 0.3 - t) / 0.3));
        float s = static_cast<float>(std::sin(2 * Pi * phase) * env * gain) * mix.ducking(at + i, 0.6f);
        mix.add(at + i, s, s, 0.0f, 0.0f);
    }
}

// Detuned supersaw chord voice with a slow envelope.
void pad(Mix& mix, int64_t at, double seconds, int note, float gain, double cutoffFrom, double cutoffTo,
         Rng& rng, double attack = 0.35, double release = 0.9) {
    constexpr int Voices = 6;
    int64_t n;
    if (!span(mix, at, seconds + release, n)) return;
    gain *= mix.levelAt(at);
    static const float detune[Voices] = {-0.13f, -0.07f, -0.025f, 0.025f, 0.07f, 0.13f};
    Saw osc[Voices];
    float pl[Voices], pr[Voices], dt[Voices];
    for (int v = 0; v < Voices; ++v) {
        osc[v].phase = rng.unit();
        panGains(-0.85f + 1.7f * static_cast<float>(v % 2 ? Voices - 1 - v / 2 : v / 2) / (Voices - 1), pl[v], pr[v]);
        dt[v] = static_cast<float>(midiHz(note + detune[v]) / SampleRate);
    }
    Svf fl, fr;
    for (int64_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / SampleRate;
        if ((i & 31) == 0) {
            double x = std::min(1.0, t / (seconds + release));
            double hz = cutoffFrom * std::pow(cutoffTo / cutoffFrom, x);
            fl.set(hz, 0.8);
            fr.set(hz, 0.8);
        }
        float l = 0, r = 0;
        for (int v = 0; v < Voices; ++v) {
            float s = osc[v].step(dt[v]);
            l += s * pl[v];
            r += s * pr[v];
        }
        double env = std::min(1.0, t / attack);
        if (t > seconds) env *= std::exp(-(t - seconds) / (release / 4));
        float g = static_cast<float>(env * gain) * mix.ducking(at + i, 0.55f);
        mix.add(at + i, fl.lowpass(l) * g, fr.lowpass(r) * g, 0.35f, 0.0f);
    }
}

void lead(Mix& mix, int64_t at, double seconds, int note, float gain, double brightness, float delaySend,
          double release = 0.15, float pan = 0.0f) {
    int64_t n;
    if (!span(mix, at, seconds + release, n)) return;
    gain *= mix.levelAt(at);
    Saw a, b;
    Pulse c;
    Svf lp;
    float gl, gr;
    panGains(pan, gl, gr);
    double base = midiHz(note);
    for (int64_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / SampleRate;
        double vib = t > 0.18 ? 0.12 * std::sin(2 * Pi * 5.5 * (t - 0.18)) * std::min(1.0, (t - 0.18) / 0.2) : 0.0;
        double hz = base * std::pow(2.0, vib / 12.0);
        if ((i & 15) == 0) lp.set(900.0 + brightness * (2500.0 + 4000.0 * std::exp(-t / 0.18)), 1.3);
        float dt = static_cast<float>(hz / SampleRate);
        float osc = 0.4f * a.step(dt * 1.004f) + 0.4f * b.step(dt * 0.996f) + 0.3f * c.step(dt * 0.5f, 0.5f);
        double env = std::min(1.0, t / 0.006);
        env *= 0.7 + 0.3 * std::exp(-t / 0.2);
        if (t > seconds) env *= std::exp(-(t - seconds) / (release / 4));
        float s = lp.lowpass(osc) * static_cast<float>(env * gain);
        mix.add(at + i, s * gl, s * gr, 0.3f, delaySend);
    }
}

void pluck(Mix& mix, int64_t at, int note, float gain, float pan, double brightness) {
    int64_t n;
    if (!span(mix, at, 0.3, n)) return;
    gain *= mix.levelAt(at);
    Pulse osc;
    Svf lp;
    float gl, gr;
    panGains(pan, gl, gr);
    float dt = static_cast<float>(midiHz(note) / SampleRate);
    for (int64_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / SampleRate;
        if ((i & 15) == 0) lp.set(600.0 + brightness * 5000.0 * std::exp(-t / 0.045), 1.6);
        double env = std::min(1.0, t / 0.002) * std::exp(-t / 0.1) * std::min(1.0, (0.3 - t) / 0.03);
        float s = lp.lowpass(osc.step(dt, 0.3f)) * static_cast<float>(env * gain) * mix.ducking(at + i, 0.4f);
        mix.add(at + i, s * gl, s * gr, 0.25f, 0.3f);
    }
}

// ---------------------------------------------------------------- composition

// Chords are written in A minor; the later sections play them a key higher.
struct Chord {
    int root;      // the sub's note; the bass plays an octave above it
    int tones[4];  // pad voicing
};

// Works on a copy, so the progressions stay in their written key and can be shared by sections in
// different keys.
Chord transposed(const Chord& c, int semitones) {
    Chord t = c;
    t.root += semitones;
    for (int& tone : t.tones) tone += semitones;
    return t;
}

const Chord ChordAm{33, {57, 60, 64, 69}};
const Chord ChordF{29, {57, 60, 65, 69}};
const Chord ChordC{36, {55, 60, 64, 67}};
const Chord ChordG{31, {55, 59, 62, 67}};
const Chord ChordE{28, {56, 59, 64, 68}};
const Chord ChordA{33, {57, 61, 64, 69}};  // the major tonic of the last hit

// Two bars a chord over each eight-bar phrase.
const Chord MainProgression[4] = {ChordAm, ChordF, ChordC, ChordG};   // i - VI - III - VII
const Chord FightProgression[4] = {ChordAm, ChordG, ChordF, ChordE};  // i - VII - VI - V

// `pitch` is a MIDI note in the unshifted key; arrange adds the key shift, and for the melody the
// octave, when it plays the note.
struct Note {
    double beat;
    double length;
    int pitch;
};
// The lead's 8-bar melody over the main progression, beats from the phrase start.
const Note Melody[] = {
    {0, 0.75, 69},   {0.75, 0.75, 72}, {1.5, 1, 76},    {2.5, 0.5, 74},  {3, 0.5, 72},   {3.5, 0.5, 74},
    {4, 1.5, 76},    {5.5, 0.5, 79},   {6, 0.75, 76},   {6.75, 0.75, 74}, {7.5, 0.5, 72},
    {8, 0.75, 72},   {8.75, 0.75, 77}, {9.5, 1, 81},    {10.5, 0.5, 79}, {11, 0.5, 77},  {11.5, 0.5, 76},
    {12, 1.5, 77},   {13.5, 0.5, 76},  {14, 1, 72},     {15, 1, 69},
    {16, 0.75, 67},  {16.75, 0.75, 72}, {17.5, 1, 76},  {18.5, 0.5, 79}, {19, 0.5, 76},  {19.5, 0.5, 79},
    {20, 1.5, 79},   {21.5, 0.5, 76},  {22, 0.75, 74},  {22.75, 0.75, 72}, {23.5, 0.5, 74},
    {24, 0.75, 71},  {24.75, 0.75, 74}, {25.5, 1, 79},  {26.5, 0.5, 81}, {27, 1, 83},    {28, 0.75, 81},
    {28.75, 0.75, 79}, {29.5, 0.5, 76}, {30, 1, 74},    {31, 1, 71},
};
// The closing cadence: four bars over VI and VII that land on the major
// tonic (beats from the cadence's start; the hit itself follows).
const Note Cadence[] = {
    {0, 1.5, 72}, {1.5, 0.5, 74}, {2, 2, 76},    {4, 1.5, 77}, {5.5, 0.5, 76}, {6, 2, 72},
    {8, 1.5, 74}, {9.5, 0.5, 76}, {10, 2, 79},   {12, 1, 74},  {13, 1, 76},   {14, 2, 79},
};
const Chord CadenceChords[2] = {ChordF, ChordG};

// The fight's riff, one pattern per bar of each two-bar chord (a call, then
// its answer): sixteenth, chord tone (index into the voicing, +4 is an
// octave up) and length in sixteenths.
struct RiffNote {
    int step, tone, length;
};
// Tone 5, for example, is index 1 of the chord an octave up. Over the A minor chord that is 60 +
// 12 = 72, and arrange adds another octave, so 84 sounds.
const RiffNote Riff[2][7] = {
    {{0, 4, 2}, {3, 2, 1}, {4, 3, 2}, {6, 4, 1}, {8, 2, 2}, {11, 3, 1}, {12, 5, 3}},
    {{0, 3, 2}, {2, 2, 1}, {4, 1, 2}, {6, 2, 1}, {8, 0, 3}, {12, 1, 1}, {14, 2, 2}},
};

// Arpeggio steps over two octaves of the chord, one per sixteenth.
const int ArpSteps[16] = {0, 1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 4, 5, 6, 5};

// Indices 0 to 3 are the chord's own tones and 4 to 7 the same ones an octave higher, and so on
// upwards. The index must not be negative.
int chordTone(const Chord& c, int index) { return c.tones[index % 4] + 12 * (index / 4); }

// The note a diatonic third below `pitch` in A minor moved up by `key`.
int thirdBelow(int pitch, int key) {
    static const int scale[7] = {0, 2, 3, 5, 7, 8, 10};  // semitones above A
    // Semitones above A, from 0 to 11. The second remainder repairs the negative value that the
    // first one gives for pitches below the reference A.
    const int degree = ((pitch - key - 57) % 12 + 12) % 12;
    for (int d = 0; d < 7; ++d) {
        // Adding 5 modulo 7 means two steps down the scale. The added 12 handles the wrap below A:
        // degree 0 goes to 8, and (0 - 8 + 12) % 12 = 4 semitones.
        if (scale[d] == degree) return pitch - (degree - scale[(d + 5) % 7] + 12) % 12;
    }
    // A pitch outside the scale gets a plain major third.
    return pitch - 4;
}

// The show's last phrase lands on one final hit, on the last quarter-phrase
// line at least eight beats before the end beat, and has died away by then.
int finalHitBeat(int endBeat) { return (endBeat - 8) / 16 * 16; }

// Holds what the kick pass has to hand on to the second pass: the onsets and the state of the
// noise generator.
struct Arranger {
    Mix& mix;
    // One generator serves all the noisy voices in turn. Adding, removing or moving a voice that
    // draws from it therefore changes the noise of whatever is rendered later, though not its
    // timing or level.
    Rng rng{0x51f15eedu};
    std::vector<int64_t> kicks;

    explicit Arranger(Mix& m) : mix(m) {}

    // Kicks go first so that every other voice can duck under them.
    void addKick(double beat, float gain) {
        int64_t at = frameOf(beat);
        if (at >= mix.frames) return;
        kicks.push_back(at);
        kick(mix, at, gain, rng);
    }

    // Turns the recorded onsets into the duck curve. It must run after the last addKick and before
    // the first voice that calls ducking.
    void buildDucking() {
        std::sort(kicks.begin(), kicks.end());
        const double window = 0.22 * SampleRate;
        for (int64_t k : kicks) {
            for (int64_t i = 0; i < static_cast<int64_t>(window) && k + i < mix.frames; ++i) {
                double x = static_cast<double>(i) / window;
                // Falls quadratically over 220 ms. Scaled by 1.6 and cut at 1, it holds the full
                // depth for about the first 46 ms, then lets go. Half a beat after a kick, at 207
                // ms, it is below 0.01, so off-beat notes sound almost unducked.
                float d = static_cast<float>((1.0 - x) * (1.0 - x));
                // Taking the larger value keeps overlapping kicks from adding up to more than the
                // full depth.
                mix.duck[k + i] = std::max(mix.duck[k + i], std::min(1.0f, d * 1.6f));
            }
        }
    }
};

// What plays in one bar.
struct BarPlan {
    bool kick = false, clap = false, snareLayer = false, openHats = false, ride = false, subNotes = false;
    int closedHats = 0;  // 0 none, 1 eighths, 2 sixteenths
    int bassStyle = 0;   // 0 none, 1 off-beat, 2 rolling sixteenths
    int leadPart = 0;    // 0 none, 1 the melody, 2 the riff
    int leadOctave = 0;
    bool harmony = false, lowDouble = false, sparkle = false;
    float kickGain = 0.7f, clapGain = 0.4f, hatGain = 0.08f, bassGain = 0.28f, subGain = 0.22f;
    float padGain = 0.0f, arpGain = 0.0f, leadGain = 0.0f;
    double bassCut = 900, padFrom = 5000, padTo = 5000, arpBright = 0.8, leadBright = 1.0;
    // Points at a table of four chords that outlives the plan; one entry covers two bars.
    const Chord* progression = MainProgression;
};

void arrange(const std::vector<Section>& sections, int endBeat, Mix& mix) {
    Arranger ar(mix);
    Rng& rng = ar.rng;
    const int hitBeat = finalHitBeat(endBeat);

    // The n-th drop plays the n-th variation; from the build before the
    // third peak (drop or finale) on, everything sits a whole tone higher.
    std::vector<int> variation(sections.size(), 0), key(sections.size(), 0);
    {
        int drops = 0, peaks = 0;
        size_t lift = sections.size();
        for (size_t i = 0; i < sections.size(); ++i) {
            if (sections[i].kind == Kind::Drop) variation[i] = drops++ % 3;
            if ((sections[i].kind == Kind::Drop || sections[i].kind == Kind::Finale) && ++peaks == 3) {
                lift = (i > 0 && sections[i - 1].kind == Kind::Build) ? i - 1 : i;
            }
        }
        for (size_t i = lift; i < sections.size(); ++i) key[i] = 2;
    }
    std::vector<int> calm(sections.size(), 0);  // the n-th break plays the n-th calm
    for (size_t i = 0, breaks = 0; i < sections.size(); ++i) {
        if (sections[i].kind == Kind::Break) calm[i] = static_cast<int>(std::min<size_t>(breaks++, 1));
    }
    auto afterFinale = [&](size_t i) { return i > 0 && sections[i - 1].kind == Kind::Finale; };
    // The first variation of a drop takes a breath: its second phrase opens
    // with four thinner bars that grow back into the full drop.
    auto breathFrom = [&](size_t i) {
        const Section& s = sections[i];
        return s.kind == Kind::Drop && variation[i] == 0 && s.end - s.start >= 64 ? s.start + 32 : -1;
    };

    // The fader ride, in dB against the drops: the finale's climax a touch
    // above them, the grooves under them, the calm sections well under, and
    // each build rising from near the calm level up to the drop it leads to.
    for (size_t i = 0; i < sections.size(); ++i) {
        const Section& s = sections[i];
        double from = 0, to = 0;
        switch (s.kind) {
        case Kind::Intro: from = to = -1.0; break;
        case Kind::Groove: from = to = afterFinale(i) ? -2.0 : -2.0; break;
        case Kind::Build: from = -5.0, to = -1.0; break;
        case Kind::Drop: from = to = 0.0; break;
        case Kind::Finale: from = to = 0.5; break;
        case Kind::Break: from = to = calm[i] ? -4.5 : -3.5; break;
        case Kind::Outro: from = to = -4.0; break;
        }
        const int64_t a = frameOf(s.start), b = frameOf(std::min(s.end, hitBeat));
        if (a >= b) continue;
        if (const int breath = breathFrom(i); breath >= 0 && frameOf(breath + 16) < b) {
            mix.fader.ramps.push_back({a, frameOf(breath), from, to});
            mix.fader.ramps.push_back({frameOf(breath), frameOf(breath + 16), -5.0, -1.0});
            mix.fader.ramps.push_back({frameOf(breath + 16), b, from, to});
        } else {
            mix.fader.ramps.push_back({a, b, from, to});
        }
    }
    if (hitBeat < sections.back().end) mix.fader.ramps.push_back({frameOf(hitBeat), mix.frames, -2.0, -2.0});

    // Pass 1: kicks (and the ducking they drive). Pass 2: everything else.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t si = 0; si < sections.size(); ++si) {
            const Section& s = sections[si];
            const int bars = (s.end - s.start) / 4;
            const int var = variation[si], k = key[si];
            for (int b = 0; b < bars; ++b) {
                const double bar = s.start + 4.0 * b;
                const int phrase = b / 8, pb = b % 8;
                const double progress = static_cast<double>(b) / bars;
                const bool lastBar = b == bars - 1;
                const double phraseStart = s.start + 32.0 * phrase;
                const bool cadence = bar >= hitBeat - 16 && bar < hitBeat;
                const int cb = cadence ? static_cast<int>(bar - (hitBeat - 16)) / 4 : 0;  // bar of the cadence
                const bool chordStart = (cadence ? cb : pb) % 2 == 0;
                const bool finaleClimax = s.kind == Kind::Finale && phrase == (bars - 1) / 8;

                // ---- the final hit, and silence after it
                if (bar >= hitBeat) {
                    if (bar != hitBeat) continue;
                    const Chord tonic = transposed(ChordA, k);
                    if (pass == 0) {
                        ar.addKick(bar, 0.85f);
                        continue;
                    }
                    crash(mix, frameOf(bar), 0.3f, rng);
                    impact(mix, frameOf(bar), 0.3f);
                    clap(mix, frameOf(bar), 0.35f, rng);
                    for (int tone : tonic.tones) {
                        pad(mix, frameOf(bar), beatSeconds(3.0), tone, 0.06f, 9000, 700, rng, 0.004, 2.0);
                    }
                    bass(mix, frameOf(bar), beatSeconds(3.0), tonic.root + 12, 0.3f, 600);
                    lead(mix, frameOf(bar), beatSeconds(4.0), 81 + k, 0.16f, 1.0, 0.35f, 1.2);
                    lead(mix, frameOf(bar), beatSeconds(4.0), 76 + k, 0.09f, 0.8, 0.25f, 1.2, -0.3f);
                    continue;
                }

                BarPlan p;
                bool fill = false;
                switch (s.kind) {
                case Kind::Intro:
                    p.padFrom = 300.0 * std::pow(12.0, progress);
                    p.padTo = 300.0 * std::pow(12.0, progress + 1.0 / bars);
                    p.padGain = 0.045f;
                    p.arpGain = b >= 4 ? 0.05f + 0.05f * static_cast<float>(progress) : 0.0f;
                    p.arpBright = 0.3 + 0.6 * progress;
                    p.closedHats = phrase >= 1 ? 1 : 0;
                    p.kick = phrase >= 1 && pb >= 4;
                    p.kickGain = 0.55f;
                    p.subNotes = phrase >= 1;
                    p.subGain = 0.13f;
                    break;
                case Kind::Groove:
                    p.kick = p.openHats = true;
                    p.clap = pb >= 4 || phrase > 0;
                    p.closedHats = (pb >= 4 || phrase > 0) ? 2 : 0;
                    p.kickGain = 0.5f;
                    p.clapGain = 0.34f;
                    p.hatGain = 0.08f;
                    p.bassStyle = 1;
                    p.bassGain = 0.21f;
                    p.bassCut = 1000;
                    p.padGain = 0.038f;
                    p.padFrom = p.padTo = 3000;
                    p.arpGain = 0.07f;
                    p.arpBright = 0.8;
                    fill = lastBar;
                    if (afterFinale(si)) {
                        // Coming down from the climax: the melody once more,
                        // quietly, the drums leave bar by bar, the filters close.
                        p.clap = pb < 4;
                        p.kick = pb < 6;
                        p.openHats = pb < 4;
                        p.closedHats = pb < 2 ? 2 : pb < 4 ? 1 : 0;
                        p.bassStyle = pb < 6 ? 1 : 0;
                        p.bassCut = 1000.0 - 600.0 * progress;
                        p.padFrom = 3000.0 * std::pow(0.4, progress);
                        p.padTo = 3000.0 * std::pow(0.4, progress + 1.0 / bars);
                        p.arpBright = 0.7 - 0.4 * progress;
                        p.leadPart = 1;
                        p.leadGain = 0.12f;
                        p.leadBright = 0.6 - 0.3 * progress;
                        fill = false;
                    }
                    break;
                case Kind::Build:
                    // It starts thin, pads and arpeggio over the riser,
                    // and grows: the kick from the third bar, hats in
                    // eighths then sixteenths, and a breath before the drop.
                    p.kick = pb >= 2 && pb < 6;
                    p.kickGain = 0.5f + 0.03f * pb;
                    p.closedHats = pb >= 5 ? 2 : pb >= 2 ? 1 : 0;
                    p.hatGain = 0.06f + 0.04f * static_cast<float>(progress);
                    p.padGain = 0.03f + 0.02f * static_cast<float>(progress);
                    p.padFrom = 800.0 * std::pow(8.0, progress);
                    p.padTo = 800.0 * std::pow(8.0, progress + 1.0 / bars);
                    p.arpGain = 0.06f + 0.05f * static_cast<float>(progress);
                    p.arpBright = 0.4 + 0.6 * progress;
                    p.bassStyle = pb >= 2 && pb < 6 ? 1 : 0;
                    p.bassGain = 0.24f;
                    p.bassCut = 300.0 + 1500.0 * progress;
                    break;
                case Kind::Drop:
                case Kind::Finale:
                    p.kick = p.clap = p.snareLayer = p.openHats = true;
                    p.closedHats = 2;
                    p.kickGain = 0.78f;
                    p.clapGain = 0.45f;
                    p.hatGain = 0.13f;
                    p.bassStyle = 2;
                    p.bassGain = 0.3f;
                    p.bassCut = 1000;
                    p.padGain = 0.05f;
                    p.padFrom = p.padTo = 6500;
                    p.arpGain = 0.045f;
                    p.leadPart = 1;
                    p.leadGain = 0.2f;
                    if (s.kind == Kind::Drop && var == 1) {
                        p.progression = FightProgression;
                        p.leadPart = 2;
                        p.leadGain = 0.19f;
                        p.leadBright = 1.3;
                        p.ride = true;
                        p.padGain = 0.05f;
                        p.padFrom = p.padTo = 5500;
                    } else if (const int breath = breathFrom(si); breath >= 0 && bar >= breath && bar < breath + 16) {
                        // The breath: kick and claps stay, the rest thins
                        // out and opens up again bar by bar.
                        const double x = (bar - breath) / 16.0;
                        p.snareLayer = false;
                        p.closedHats = x < 0.5 ? 1 : 2;
                        p.bassStyle = 1;
                        p.bassCut = 500.0 + 500.0 * x;
                        p.padFrom = 1500.0 * std::pow(4.0, x);
                        p.padTo = 1500.0 * std::pow(4.0, x + 0.25);
                        p.leadGain = 0.16f;
                        p.leadBright = 0.5 + 0.5 * x;
                        p.kickGain = 0.7f;
                    } else if (s.kind == Kind::Drop && var == 2) {
                        p.harmony = true;
                        p.ride = true;
                        p.padGain = 0.055f;
                        p.padFrom = p.padTo = 8000;
                        p.arpGain = 0.05f;
                    } else if (s.kind == Kind::Finale) {
                        p.kickGain = 0.82f;
                        p.bassGain = 0.32f;
                        p.leadGain = 0.21f;
                        p.ride = p.harmony = true;
                        p.padGain = 0.06f;
                        p.padFrom = p.padTo = 8000;
                        p.arpGain = 0.055f;
                        // Its last phrase is the climax (with one phrase,
                        // the first is the last); before it the melody and
                        // the fight's riff take turns.
                        p.leadOctave = phrase >= 2 || finaleClimax ? 1 : 0;
                        if (phrase % 2 == 1 && !finaleClimax) {
                            p.progression = FightProgression;
                            p.leadPart = 2;
                            p.harmony = false;
                            p.leadBright = 1.3;
                        }
                        if (finaleClimax) {
                            p.lowDouble = true;
                            p.padGain = 0.065f;
                            p.hatGain = 0.14f;
                        }
                    }
                    fill = pb == 7;
                    break;
                case Kind::Break:
                    p.padGain = 0.048f;
                    p.padFrom = 1500.0 * std::pow(4.0, progress);
                    p.padTo = 1500.0 * std::pow(4.0, progress + 1.0 / bars);
                    p.sparkle = phrase >= 1;
                    p.subNotes = true;
                    p.leadPart = (phrase >= 1 || pb >= 4) ? 1 : 0;
                    p.leadGain = 0.14f;
                    p.leadBright = 0.4 + 0.5 * progress;
                    p.arpGain = 0.06f;
                    p.arpBright = 0.55;
                    p.closedHats = (phrase >= 1 && pb >= 4) ? 1 : 0;
                    p.subGain = 0.14f;
                    if (calm[si]) {
                        // The last calm: no drums at all, the melody an
                        // octave down and dark, the chords warm.
                        p.padGain = 0.045f;
                        p.padFrom = 900.0 * std::pow(2.5, progress);
                        p.padTo = 900.0 * std::pow(2.5, progress + 1.0 / bars);
                        p.closedHats = 0;
                        p.leadOctave = -1;
                        p.leadGain = 0.15f;
                        p.leadBright = 0.35;
                        p.arpGain = 0.045f;
                        p.arpBright = 0.35;
                        p.subGain = 0.12f;
                    }
                    break;
                case Kind::Outro:
                    // Before the cadence: the groove once more, the melody
                    // quietly over it, the filter closing.
                    p.kick = p.clap = p.openHats = true;
                    p.closedHats = 2;
                    p.kickGain = 0.58f;
                    p.clapGain = 0.3f;
                    p.hatGain = 0.07f;
                    p.bassStyle = 1;
                    p.bassGain = 0.24f;
                    p.padGain = 0.04f;
                    p.padFrom = p.padTo = 3000;
                    p.arpGain = 0.05f;
                    p.arpBright = 0.6;
                    p.leadPart = 1;
                    p.leadGain = 0.12f;
                    p.leadBright = 0.5;
                    fill = pb == 7;
                    break;
                }
                Chord chord = transposed(p.progression[(pb / 2) % 4], k);
                if (cadence) {
                    // The last four bars: the drums step back, the chords
                    // climb VI - VII and a snare roll carries into the hit.
                    chord = transposed(CadenceChords[cb / 2], k);
                    p = BarPlan{};
                    p.closedHats = 2;
                    p.hatGain = 0.06f + 0.015f * cb;
                    p.subNotes = true;
                    p.padGain = 0.05f;
                    p.padFrom = 1500.0 * std::pow(1.6, cb);
                    p.padTo = 1500.0 * std::pow(1.6, cb + 1);
                    p.arpGain = 0.05f;
                    p.arpBright = 0.5 + 0.15 * cb;
                    p.kick = cb < 2;
                    p.kickGain = 0.5f;
                    fill = false;
                }

                if (pass == 0) {
                    if (p.kick) {
                        for (int q = 0; q < 4; ++q) {
                            if (fill && q == 3) continue;
                            ar.addKick(bar + q, p.kickGain);
                        }
                    }
                    continue;
                }

                // Accents at the top of drops and the finale's phrases.
                const bool peak = s.kind == Kind::Drop || s.kind == Kind::Finale;
                if (peak && pb == 0 && (phrase == 0 || s.kind == Kind::Finale)) {
                    crash(mix, frameOf(bar), 0.24f, rng);
                    if (b == 0) impact(mix, frameOf(bar), 0.35f);
                }
                if (finaleClimax && pb == 4) crash(mix, frameOf(bar), 0.2f, rng);
                if ((s.kind == Kind::Groove || s.kind == Kind::Outro) && b == 0 && !cadence) {
                    crash(mix, frameOf(bar), 0.15f, rng);
                }

                if (p.clap) {
                    for (double beat : {1.0, 3.0}) {
                        clap(mix, frameOf(bar + beat), p.clapGain, rng);
                        if (p.snareLayer) snare(mix, frameOf(bar + beat), 0.16f, rng);
                    }
                }
                if (p.closedHats) {
                    const int step = p.closedHats == 1 ? 2 : 1;
                    for (int q = 0; q < 16; q += step) {
                        if (p.openHats && q % 4 == 2) continue;
                        float accent = (q % 4 == 0) ? 0.6f : (q % 2 ? 0.8f : 1.0f);
                        hat(mix, frameOf(bar + q * 0.25 + (step == 2 ? 0.5 : 0.0)), p.hatGain * accent, false,
                            (q % 2) ? 0.3f : -0.2f, rng);
                    }
                }
                if (p.openHats) {
                    for (int q = 0; q < 4; ++q) hat(mix, frameOf(bar + q + 0.5), p.hatGain * 1.4f, true, 0.1f, rng);
                }
                if (p.ride) {
                    for (int q = 0; q < 4; ++q) ride(mix, frameOf(bar + q), 0.08f, 0.35f);
                }

                // Fills and effects, each peak its own.
                if (s.kind == Kind::Build) {
                    // Snare roll: quarters, eighths, sixteenths, thirty-seconds.
                    const int perBeat = pb < 2 ? 1 : pb < 4 ? 2 : pb < 6 ? 4 : 8;
                    for (int i = 0; i < 4 * perBeat; ++i) {
                        double x = (pb * 4.0 + static_cast<double>(i) / perBeat) / 32.0;
                        if (pb == 7 && i >= 3 * perBeat) break;  // a breath before the drop
                        snare(mix, frameOf(bar + static_cast<double>(i) / perBeat), static_cast<float>(0.1 + 0.22 * x), rng);
                    }
                    if (pb == 0) riser(mix, frameOf(phraseStart), frameOf(phraseStart + 31) - frameOf(phraseStart), 0.045f, rng);
                }
                if (s.kind == Kind::Intro && lastBar) {
                    riser(mix, frameOf(bar - 4), frameOf(bar + 4) - frameOf(bar - 4), 0.07f, rng);
                }
                if (cadence) {
                    // (both stop a beat early: a breath before the hit)
                    if (cb == 0) riser(mix, frameOf(bar), frameOf(hitBeat - 1) - frameOf(bar), 0.05f, rng);
                    if (cb >= 2) {
                        const int perBeat = cb == 2 ? 2 : 4;
                        for (int i = 0; i < (cb == 3 ? 3 : 4) * perBeat; ++i) {
                            double x = (static_cast<double>(i) / perBeat + (cb - 2) * 4.0) / 8.0;
                            snare(mix, frameOf(bar + static_cast<double>(i) / perBeat), static_cast<float>(0.1 + 0.25 * x), rng);
                        }
                    }
                }
                if (const int breath = breathFrom(si); breath >= 0 && bar == breath + 12) {
                    reverseCymbal(mix, frameOf(breath + 16), frameOf(breath + 16) - frameOf(breath + 14), 0.2f, rng);
                }
                if (s.kind == Kind::Drop && var == 1) {
                    // The fight: lasers on every other kick, toms every four bars.
                    for (int q = 0; q < 4; q += 2) zap(mix, frameOf(bar + q), 0.08f, q ? 0.5f : -0.5f);
                    if (pb % 4 == 3) {
                        static const double toms[4] = {240, 196, 160, 128};
                        for (int i = 0; i < 4; ++i) {
                            tom(mix, frameOf(bar + 3 + i * 0.25), toms[i], 0.3f, 0.5f - 0.33f * i, rng);
                        }
                    }
                } else if (s.kind == Kind::Drop && var == 2) {
                    // The lift: cymbals swell into every half phrase, claps roll.
                    if (pb % 4 == 3) reverseCymbal(mix, frameOf(bar + 4), frameOf(bar + 4) - frameOf(bar + 2), 0.22f, rng);
                    if (pb == 7) {
                        for (int i = 0; i < 4; ++i) clap(mix, frameOf(bar + 2 + i * 0.5), 0.2f + 0.05f * i, rng);
                    }
                } else if (fill) {
                    for (int i = 0; i < 4; ++i) snare(mix, frameOf(bar + 3 + i * 0.25), 0.2f + 0.06f * i, rng);
                }
                if (s.kind == Kind::Finale) {
                    if (phrase == 0) zap(mix, frameOf(bar), 0.07f, pb % 2 ? 0.4f : -0.4f);  // one shot a bar
                    if (pb % 4 == 3 && (phrase >= 2 || finaleClimax)) {
                        reverseCymbal(mix, frameOf(bar + 4), frameOf(bar + 4) - frameOf(bar + 2), 0.2f, rng);
                    }
                }

                // Bass.
                if (p.bassStyle == 2) {
                    for (int q = 0; q < 4; ++q) {
                        if (fill && q == 3) break;
                        for (int i = 1; i < 4; ++i) {
                            bass(mix, frameOf(bar + q + i * 0.25), beatSeconds(0.2), chord.root + (i == 2 ? 24 : 12),
                                 p.bassGain, p.bassCut);
                        }
                    }
                } else if (p.bassStyle == 1) {
                    for (int q = 0; q < 4; ++q) {
                        if (fill && q == 3) break;
                        bass(mix, frameOf(bar + q + 0.5), beatSeconds(0.4), chord.root + 12, p.bassGain, p.bassCut);
                    }
                }
                if (p.subNotes && chordStart) subBass(mix, frameOf(bar), beatSeconds(7.5), chord.root + 12, p.subGain);

                // Pads: one chord per two bars.
                if (p.padGain > 0.0f && chordStart) {
                    for (int tone : chord.tones) {
                        pad(mix, frameOf(bar), beatSeconds(8.0), tone, p.padGain, p.padFrom, std::max(p.padTo, p.padFrom), rng);
                    }
                }

                // Arpeggio.
                if (p.arpGain > 0.0f) {
                    for (int i = 0; i < 16; ++i) {
                        pluck(mix, frameOf(bar + i * 0.25), chordTone(chord, ArpSteps[i]) + 12, p.arpGain,
                              (i % 2) ? 0.45f : -0.45f, p.arpBright);
                    }
                }

                // Sparkle: high glassy notes on the off-beats, thrown into the delay.
                if (p.sparkle) {
                    static const int steps[4] = {7, 5, 6, 4};
                    for (int q = 0; q < 4; ++q) {
                        pluck(mix, frameOf(bar + q + 0.5), chordTone(chord, steps[q]) + 12, 0.035f, q % 2 ? 0.6f : -0.6f, 1.0);
                    }
                }

                // Lead.
                if (cadence) {
                    const double from = bar - (hitBeat - 16);
                    for (const Note& note : Cadence) {
                        if (note.beat < from || note.beat >= from + 4.0) continue;
                        lead(mix, frameOf(hitBeat - 16 + note.beat), beatSeconds(note.length * 0.9), note.pitch + k, 0.17f,
                             0.8, 0.35f);
                    }
                } else if (p.leadPart == 1) {
                    for (const Note& note : Melody) {
                        if (note.beat < pb * 4.0 || note.beat >= pb * 4.0 + 4.0) continue;
                        const double at = phraseStart + note.beat;
                        if (at >= s.end) continue;
                        const double len = beatSeconds(note.length * 0.9);
                        const int pitch = note.pitch + k + 12 * p.leadOctave;
                        lead(mix, frameOf(at), len, pitch, p.leadGain, p.leadBright, 0.35f);
                        if (p.harmony) {
                            lead(mix, frameOf(at), len, thirdBelow(pitch, k), p.leadGain * 0.55f, p.leadBright * 0.8, 0.25f,
                                 0.15, -0.35f);
                        }
                        if (p.lowDouble) lead(mix, frameOf(at), len, pitch - 12, p.leadGain * 0.5f, p.leadBright * 0.7, 0.2f);
                    }
                } else if (p.leadPart == 2) {
                    for (const RiffNote& note : Riff[pb % 2]) {
                        const int pitch = chordTone(chord, note.tone) + 12 + 12 * p.leadOctave;
                        lead(mix, frameOf(bar + note.step * 0.25), beatSeconds(note.length * 0.25 * 0.8), pitch, p.leadGain,
                             p.leadBright, 0.3f, 0.1, (note.step % 8 < 4) ? -0.15f : 0.15f);
                    }
                }
            }
        }
        if (pass == 0) ar.buildDucking();
    }
}

// ---------------------------------------------------------------- effects

void pingPongDelay(Mix& mix) {
    const int64_t d = frameOf(0.75);  // dotted eighth
    std::vector<float> bufL(d, 0.0f), bufR(d, 0.0f);
    float dampL = 0, dampR = 0;
    int64_t pos = 0;
    for (int64_t i = 0; i < mix.frames; ++i) {
        // The slot is read before it is overwritten, so the value is exactly `d` frames old, 13686
        // at this tempo.
        float outL = bufL[pos], outR = bufR[pos];
        // A one-pole low-pass in the feedback path: repeats get duller as well as quieter. At low
        // frequencies successive echoes have 1, 0.45 and about 0.2 of the first one's level.
        dampL += 0.35f * (outL - dampL);
        dampR += 0.35f * (outR - dampR);
        bufL[pos] = mix.delaySend[i] + dampR * 0.45f;
        bufR[pos] = dampL * 0.45f;
        if (++pos == d) pos = 0;
        mix.left[i] += outL * 0.5f;
        mix.right[i] += outR * 0.5f;
        mix.reverbSend[i] += (outL + outR) * 0.15f;
    }
}

// Schroeder-Moorer reverb: eight damped combs and four all-passes per side.
struct Comb {
    std::vector<float> buf;
    size_t pos = 0;
    float store = 0;
    explicit Comb(size_t n) : buf(n, 0.0f) {}
    // Returns the sample written one buffer length ago and feeds it back through a low-pass, so
    // high tones die away sooner. `feedback` must stay below 1 or the tail grows; a larger `damp`
    // makes it darker. The buffer must not be empty.
    float tick(float in, float feedback, float damp) {
        float out = buf[pos];
        store = out * (1 - damp) + store * damp;
        buf[pos] = in + store * feedback;
        if (++pos == buf.size()) pos = 0;
        return out;
    }
};
struct Allpass {
    std::vector<float> buf;
    size_t pos = 0;
    explicit Allpass(size_t n) : buf(n, 0.0f) {}
    // Spreads an impulse into a decaying series of echoes, which thickens the comb output without
    // adding a long tail of its own. The buffer must not be empty.
    float tick(float in) {
        float b = buf[pos];
        buf[pos] = in + b * 0.5f;
        if (++pos == buf.size()) pos = 0;
        return b - in;
    }
};

// Adds the reverberated send to the mix; the dry sound is already there, so no input is passed
// through directly. Combs run side by side and are summed, then the all-passes follow in series.
void reverb(Mix& mix) {
    static const int combTune[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static const int allTune[4] = {556, 441, 341, 225};
    std::vector<Comb> cl, cr;
    std::vector<Allpass> al, arr;
    for (int t : combTune) {
        cl.emplace_back(t);
        // The right side's delays are 23 samples longer, so one mono send yields two different
        // tails and the reverb sounds wide.
        cr.emplace_back(t + 23);
    }
    for (int t : allTune) {
        al.emplace_back(t);
        arr.emplace_back(t + 23);
    }
    Svf pre;
    // Keeps low frequencies out of the tail, where they would blur the bass.
    pre.set(300, 0.7);
    for (int64_t i = 0; i < mix.frames; ++i) {
        // The small factor makes up for the build-up in the combs: a steady low-pitched input
        // grows to about 1 / (1 - 0.86), or seven times, in one comb, and eight are added.
        float in = pre.highpass(mix.reverbSend[i]) * 0.03f;
        float l = 0, r = 0;
        for (int c = 0; c < 8; ++c) {
            l += cl[c].tick(in, 0.86f, 0.3f);
            r += cr[c].tick(in, 0.86f, 0.3f);
        }
        for (int a = 0; a < 4; ++a) {
            l = al[a].tick(l);
            r = arr[a].tick(r);
        }
        mix.left[i] += l * 1.6f;
        mix.right[i] += r * 1.6f;
    }
}

// ---------------------------------------------------------------- mastering

// Biquad in direct form I, double precision.
struct Biquad {
    double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double tick(double x) {
        double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// The BS.1770 pre-filter (high shelf) and RLB high-pass, designed for any
// sample rate from their analogue prototypes.
void kWeighting(Biquad& shelf, Biquad& highPass) {
    {
        double f0 = 1681.974450955533, g = 3.999843853973347, q = 0.7071752369554196;
        double k = std::tan(Pi * f0 / SampleRate), vh = std::pow(10.0, g / 20.0), vb = std::pow(vh, 0.4996667741545416);
        double a0 = 1.0 + k / q + k * k;
        shelf = {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    }
    {
        double f0 = 38.13547087602444, q = 0.5003270373238773;
        double k = std::tan(Pi * f0 / SampleRate);
        double a0 = 1.0 + k / q + k * k;
        highPass = {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    }
}

// Returns the gated loudness in LUFS. Both channels must have the same length. Silence, or less
// than 400 ms of sound, gives -70.
double integratedLoudness(const std::vector<float>& left, const std::vector<float>& right) {
    const int64_t n = static_cast<int64_t>(left.size());
    const int64_t hop = SampleRate / 10;  // 100 ms: 400 ms blocks overlap by 75 %
    std::vector<double> hopPower;
    Biquad s[2], h[2];
    kWeighting(s[0], h[0]);
    kWeighting(s[1], h[1]);
    double acc = 0;
    for (int64_t i = 0; i < n; ++i) {
        double l = h[0].tick(s[0].tick(left[i])), r = h[1].tick(s[1].tick(right[i]));
        // Channel powers are added, not averaged, as the standard gives left and right a weight of
        // 1. Samples after the last full 100 ms are not counted.
        acc += l * l + r * r;
        if ((i + 1) % hop == 0) {
            hopPower.push_back(acc / hop);
            acc = 0;
        }
    }
    std::vector<double> blocks;
    // A block is the mean of four neighbouring hops, so the first one ends with hop 3.
    for (size_t i = 3; i < hopPower.size(); ++i) {
        blocks.push_back((hopPower[i] + hopPower[i - 1] + hopPower[i - 2] + hopPower[i - 3]) / 4.0);
    }
    // The floor avoids the logarithm of zero for silent blocks.
    auto lufs = [](double power) { return -0.691 + 10.0 * std::log10(std::max(power, 1e-20)); };
    double sum = 0;
    int count = 0;
    for (double b : blocks) {
        if (lufs(b) > -70.0) sum += b, ++count;
    }
    if (!count) return -70.0;
    // The second gate lies 10 LU below the mean of the blocks that passed the first. If half the
    // blocks are at -14 and half at -30, the mean power gives about -16.9, so the gate is at
    // -26.9, the quiet half is dropped and the result is -14.
    const double relative = lufs(sum / count) - 10.0;
    sum = 0;
    count = 0;
    for (double b : blocks) {
        // Powers are averaged and then converted, since averaging the decibel values would weigh
        // quiet blocks too heavily.
        if (lufs(b) > -70.0 && lufs(b) > relative) sum += b, ++count;
    }
    return count ? lufs(sum / count) : -70.0;
}

// Peak of one channel around sample i, including three interpolated points
// towards the next sample (windowed-sinc, 8 taps): a 4x oversampled estimate.
float oversampledPeak(const std::vector<float>& x, int64_t i) {
    static float taps[3][8];
    static bool ready = false;
    // The tap table is computed on the first call and kept, since limit calls this twice for each
    // frame.
    if (!ready) {
        for (int p = 0; p < 3; ++p) {
            double frac = (p + 1) / 4.0;
            for (int k = 0; k < 8; ++k) {
                // Tap 3 belongs to sample i and tap 4 to the next one. As the fraction is a
                // quarter, a half or three quarters, the distance is not a whole number, so the
                // division below cannot meet zero. The largest distance, 3.75, lies inside the
                // window's 4.5.
                double d = (k - 3) - frac;
                double w = 0.5 + 0.5 * std::cos(Pi * d / 4.5);
                taps[p][k] = static_cast<float>(std::sin(Pi * d) / (Pi * d) * w);
            }
        }
        ready = true;
    }
    const int64_t n = static_cast<int64_t>(x.size());
    float peak = std::fabs(x[i]);
    // Near the ends the eight neighbours don't exist, so the plain sample value has to do.
    if (i < 3 || i + 4 >= n) return peak;
    for (int p = 0; p < 3; ++p) {
        float v = 0;
        for (int k = 0; k < 8; ++k) v += taps[p][k] * x[i - 3 + k];
        peak = std::max(peak, std::fabs(v));
    }
    return peak;
}

// Look-ahead limiter: the gain reaches its needed value before each peak and
// comes back with a release; no sample's oversampled peak exceeds ceiling.
void limit(std::vector<float>& left, std::vector<float>& right, float ceiling) {
    const int64_t n = static_cast<int64_t>(left.size());
    const int64_t look = 96;  // about 2 ms
    std::vector<float> need(n);
    for (int64_t i = 0; i < n; ++i) {
        float p = std::max(oversampledPeak(left, i), oversampledPeak(right, i));
        need[i] = p > ceiling ? ceiling / p : 1.0f;
    }
    // Forward minimum over [i, i + look], then release, then a box average
    // over the look-ahead window (which never rises above any need in it).
    std::vector<float> g(n);
    {
        std::vector<int64_t> dq;  // monotonic deque of indices
        size_t head = 0;
        int64_t next = 0;
        for (int64_t i = 0; i < n; ++i) {
            while (next < n && next <= i + look) {
                while (dq.size() > head && need[dq.back()] >= need[next]) dq.pop_back();
                dq.push_back(next++);
            }
            while (dq[head] < i) ++head;
            g[i] = need[dq[head]];
        }
    }
    const float release = 1.0f / (0.08f * SampleRate);
    float state = 1.0f;
    for (int64_t i = 0; i < n; ++i) {
        // Drops at once to a lower target and otherwise creeps back towards 1. The step is 4 /
        // 3528 of the remaining distance per sample, so about 2 % of the reduction is left after
        // 80 ms.
        state = std::min(g[i], state + (1.0f - state) * release * 4.0f);
        g[i] = state;
    }
    double run = 0;
    for (int64_t i = 0; i < n; ++i) {
        run += g[i];
        if (i > look) run -= g[i - look - 1];
        // The mean of the last 97 gains, fewer at the start. It turns the sudden drop into a ramp.
        // For a lone peak needing 0.5 at sample 1000, the gain before smoothing is 0.5 from 904 to
        // 1000, so the mean slides down and is exactly 0.5 at 1000.
        const float gain = static_cast<float>(run / static_cast<double>(std::min<int64_t>(i + 1, look + 1)));
        left[i] *= gain;
        right[i] *= gain;
    }
}

// ---------------------------------------------------------------- encoding

bool encodeVorbis(const std::vector<float>& left, const std::vector<float>& right, std::vector<unsigned char>& out) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, 2, SampleRate, 0.5f) != 0) return false;
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "TITLE", "Quorvane");
    vorbis_comment_add_tag(&vc, "BPM", "145");
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    // A fixed serial number instead of a random one, so that the same input gives the same bytes.
    ogg_stream_init(&os, 0x51a0a7e5);
    ogg_packet header, comment, code;
    vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comment);
    ogg_stream_packetin(&os, &code);
    ogg_page page;
    // Copies at once, because a page merely points into memory of the stream that a later call may
    // reuse.
    auto put = [&out](const ogg_page& p) {
        out.insert(out.end(), p.header, p.header + p.header_len);
        out.insert(out.end(), p.body, p.body + p.body_len);
    };
    while (ogg_stream_flush(&os, &page)) put(page);

    const int64_t n = static_cast<int64_t>(left.size());
    const int64_t chunk = 4096;
    bool eos = false;
    // Feeds the signal in pieces and drains the encoder after each, so its internal buffer stays
    // small. It ends when the page marked as last has been written.
    for (int64_t pos = 0; !eos;) {
        const int64_t count = std::min(chunk, n - pos);
        if (count > 0) {
            float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(count));
            std::copy(left.begin() + pos, left.begin() + pos + count, buf[0]);
            std::copy(right.begin() + pos, right.begin() + pos + count, buf[1]);
            vorbis_analysis_wrote(&vd, static_cast<int>(count));
            pos += count;
        } else {
            // A count of zero tells the encoder that the input is over; it then releases its
            // remaining blocks and marks the last packet.
            vorbis_analysis_wrote(&vd, 0);
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (!eos && ogg_stream_pageout(&os, &page)) {
                    put(page);
                    if (ogg_page_eos(&page)) eos = true;
                }
            }
        }
        // After the end of input a partly filled page may be left, which pageout would hold back.
        // Setting the flag afterwards ends the loop even if no page carried the end mark.
        if (count <= 0 && !eos) {
            while (ogg_stream_flush(&os, &page)) {
                put(page);
                if (ogg_page_eos(&page)) eos = true;
            }
            eos = true;
        }
    }
    // Taken down in reverse order of dependence: the block and the analysis state refer to the
    // info structure, so that one is cleared last.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return true;
}

// Sample peak of the decoded file, 1.0 = full scale.
float decodedPeak(const std::vector<unsigned char>& ogg, int& frames) {
    int channels = 0, rate = 0;
    short* pcm = nullptr;
    frames = stb_vorbis_decode_memory(ogg.data(), static_cast<int>(ogg.size()), &channels, &rate, &pcm);
    // A failed decode reports a peak above full scale, so the limits in main reject the file
    // without a separate check.
    if (frames <= 0 || !pcm) return 2.0f;
    int peak = 0;
    // Widened to int first because the magnitude of -32768 doesn't fit a short; that sample yields
    // exactly 1.0.
    for (int64_t i = 0; i < static_cast<int64_t>(frames) * channels; ++i) peak = std::max(peak, std::abs(static_cast<int>(pcm[i])));
    std::free(pcm);
    return static_cast<float>(peak) / 32768.0f;
}

}  // namespace

// Runs the stages in their fixed order and writes the output once the encoded data has passed the
// checks. It returns 2 for wrong usage and 1 for failures, with a message on stderr.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: musicgen SECTIONS.txt OUT.ogg\n");
        return 2;
    }
    std::vector<Section> sections;
    int endBeat = 0;
    if (!readSections(argv[1], sections, endBeat)) return 1;

    // The length comes from the last section, not from the end beat, so a plan that stops early
    // still gives a file of full length with silence at its end.
    const int64_t frames = frameOf(sections.back().end);
    Mix mix(frames);
    arrange(sections, endBeat, mix);
    // The delay comes before the reverb because its echoes go into the reverb send as well.
    pingPongDelay(mix);
    reverb(mix);
    mix.reverbSend = {};
    mix.delaySend = {};
    mix.duck = {};

    // Master: 25 Hz high-pass, loudness to target, then the limiter; the
    // limiter shaves a little loudness, so the gain is corrected once more.
    {
        Svf hl, hr;
        hl.set(25, 0.7);
        hr.set(25, 0.7);
        for (int64_t i = 0; i < frames; ++i) {
            // Done before the fade: the filter rings on after its input stops, and that would leak
            // into the part meant to be silent.
            mix.left[i] = hl.highpass(mix.left[i]);
            mix.right[i] = hr.highpass(mix.right[i]);
        }
        // Whatever still rings (reverb, delay) fades over the last bar
        // before the end beat; from there on the file is silent.
        const int64_t fadeFrom = frameOf(endBeat - 4), fadeTo = frameOf(endBeat);
        for (int64_t i = fadeFrom; i < frames; ++i) {
            // Held at 1 from the end beat on, where the cosine is -1 and the gain exactly 0. The
            // gains applied later are factors, so they keep those samples at zero.
            const double x = std::min(1.0, static_cast<double>(i - fadeFrom) / static_cast<double>(fadeTo - fadeFrom));
            const float g = static_cast<float>(0.5 + 0.5 * std::cos(Pi * x));
            mix.left[i] *= g;
            mix.right[i] *= g;
        }
    }
    std::vector<float> left, right;
    double gainDb = 0;
    double loud = integratedLoudness(mix.left, mix.right);
    for (int round = 0; round < 3; ++round) {
        // Corrections add up in decibels. If the mix measures -20, the first gain is +6; should
        // the limited result come out at -14.3, the second round uses +6.3.
        gainDb += TargetLufs - loud;
        const float g = static_cast<float>(std::pow(10.0, gainDb / 20.0));
        // Every round starts again from the unlimited mix, so the signal goes through the limiter
        // once, not once per round.
        left = mix.left;
        right = mix.right;
        for (int64_t i = 0; i < frames; ++i) {
            left[i] *= g;
            right[i] *= g;
        }
        limit(left, right, LimiterCeiling);
        loud = integratedLoudness(left, right);
        // After three rounds the last result is used even if it is still further away than this.
        if (std::fabs(loud - TargetLufs) < 0.1) break;
    }
    mix.left = {};
    mix.right = {};

    // Vorbis can overshoot the limited signal slightly: check the decoded
    // peak and re-encode a touch quieter if it got too close to full scale.
    std::vector<unsigned char> ogg;
    int decodedFrames = 0;
    float peak = 0;
    for (int attempt = 0; attempt < 4; ++attempt) {
        ogg.clear();
        if (!encodeVorbis(left, right, ogg)) {
            std::fprintf(stderr, "musicgen: vorbis encoder set-up failed\n");
            return 1;
        }
        peak = decodedPeak(ogg, decodedFrames);
        std::printf("musicgen: encoded, decoded peak %.3f\n", peak);
        // 0.87 is about -1.2 dBFS. A louder result lowers the signal by 3 %, about 0.26 dB, for
        // the next attempt; the fourth one is thus encoded at 0.97 cubed, or 0.91, of the limited
        // level.
        if (peak <= 0.87f) break;
        for (int64_t i = 0; i < frames; ++i) {
            left[i] *= 0.97f;
            right[i] *= 0.97f;
        }
    }
    // The last word is slightly more lenient than the retry limit: 0.89 is about -1.0 dBFS. The
    // frame count makes sure that the file decodes to at least the planned length.
    if (decodedFrames < frames || peak > 0.89f) {
        std::fprintf(stderr, "musicgen: encoded file fails its checks (frames %d, peak %.3f)\n", decodedFrames, peak);
        return 1;
    }
    FILE* f = std::fopen(argv[2], "wb");
    // Closing is part of the check, since buffered data may reach the disk only then and fail
    // there.
    if (!f || std::fwrite(ogg.data(), 1, ogg.size(), f) != ogg.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "musicgen: cannot write %s\n", argv[2]);
        return 1;
    }
    // The loudness printed is the one measured after limiting, before any reduction made in the
    // encoding attempts.
    std::printf("musicgen: %lld frames (%.1f s, %d beats), %.2f LUFS before encoding, decoded peak %.2f dBFS, %zu bytes\n",
                static_cast<long long>(frames), static_cast<double>(frames) / SampleRate, sections.back().end, loud,
                20.0 * std::log10(std::max(peak, 1e-6f)), ogg.size());
    return 0;
}
