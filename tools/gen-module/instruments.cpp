#include "instruments.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace instruments {
namespace {

constexpr double TwoPi = 2.0 * std::numbers::pi;
constexpr double MiddleC = 261.6255653;  // Hz of C-4

// Fixed-seed xorshift, so the noise is the same on every build.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed) {}
    double Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<double>(state_) / 2147483648.0 - 1.0;
    }

private:
    std::uint32_t state_;
};

std::uint8_t ToUnsigned8(double x) {
    const long v = std::lround(std::clamp(x, -1.0, 1.0) * 127.0) + 128;
    return static_cast<std::uint8_t>(std::clamp(v, 0L, 255L));
}

std::vector<std::uint8_t> Quantise(const std::vector<double>& signal) {
    std::vector<std::uint8_t> out;
    out.reserve(signal.size());
    for (double x : signal) out.push_back(ToUnsigned8(x));
    return out;
}

// Scales to the given peak; the drums are then soft-clipped for punch.
void Normalise(std::vector<double>& signal, double peak) {
    double max = 0;
    for (double x : signal) max = std::max(max, std::abs(x));
    if (max > 0) {
        for (double& x : signal) x *= peak / max;
    }
}

// Fades the last samples out so a one-shot ends on silence without a click.
void FadeTail(std::vector<double>& signal, std::size_t length) {
    length = std::min(length, signal.size());
    for (std::size_t i = 0; i < length; ++i) signal[signal.size() - 1 - i] *= static_cast<double>(i) / length;
}

// A first-order high-pass, enough to take the body out of noise for the cymbals.
void HighPass(std::vector<double>& signal, double rate, double cutoff) {
    const double rc = 1.0 / (TwoPi * cutoff);
    const double a = rc / (rc + 1.0 / rate);
    double prevIn = 0, prevOut = 0;
    for (double& x : signal) {
        const double out = a * (prevOut + x - prevIn);
        prevIn = x;
        prevOut = out;
        x = out;
    }
}

// Fades the first millisecond in: a hit whose peak sits on its first samples is ramped in by one
// player and not by the other, which then peaks higher.
void FadeHead(std::vector<double>& signal, std::size_t length) {
    length = std::min(length, signal.size());
    for (std::size_t i = 0; i < length; ++i) signal[i] *= static_cast<double>(i + 1) / (length + 1);
}

gdm::Sample OneShot(const char* name, const char* fileName, std::uint16_t rate, std::uint8_t volume,
                    std::vector<double> signal) {
    FadeHead(signal, rate / 1000);
    FadeTail(signal, rate / 200);
    gdm::Sample s;
    s.name = name;
    s.fileName = fileName;
    s.c4Rate = rate;
    s.volume = volume;
    s.data = Quantise(signal);
    return s;
}

constexpr double SustainDrive = 1.6;

// A tonal sample of period `period` samples at C-4: `attack` samples that are played once, then a
// loop of `loopCycles` whole periods. One more sample, equal to the loop's first, closes the loop:
// libopenmpt ends a GDM loop one sample before the stored end, libxmp at it, and with this sample
// both hear the same wave (libxmp one sample longer per loop, a few cents at most).
gdm::Sample Looped(const char* name, const char* fileName, int period, int attack, int loopCycles,
                   std::uint8_t volume, const std::function<double(int)>& wave) {
    const int loopLength = period * loopCycles;
    std::vector<double> signal;
    for (int n = 0; n < attack + loopLength; ++n) signal.push_back(wave(n));
    // Gently saturated: the rare crests where the partials line up are rounded off, so the tone
    // sustains louder for the same peak.
    Normalise(signal, 1.0);
    for (double& x : signal) x = std::tanh(SustainDrive * x);
    Normalise(signal, 0.95);
    signal.push_back(signal[attack]);
    gdm::Sample s;
    s.name = name;
    s.fileName = fileName;
    s.c4Rate = static_cast<std::uint16_t>(std::lround(period * MiddleC));
    s.volume = volume;
    s.loop = true;
    s.loopStart = static_cast<std::uint32_t>(attack);
    s.loopEnd = static_cast<std::uint32_t>(signal.size());
    s.data = Quantise(signal);
    return s;
}

// Band-limited saw: harmonics 1..count, each 1/h, weighted by a soft low-pass at `cutoff`.
double Saw(double phase, double cutoff, int count) {
    double sum = 0;
    for (int h = 1; h <= count; ++h) {
        const double lowPass = 1.0 / (1.0 + std::pow(h / cutoff, 4));
        sum += std::sin(TwoPi * h * phase) * lowPass / h;
    }
    return sum;
}

// Band-limited pulse of the given duty cycle.
double Pulse(double phase, double duty, int count) {
    double sum = 0;
    for (int h = 1; h <= count; ++h) {
        sum += std::sin(std::numbers::pi * h * duty) * std::cos(TwoPi * h * (phase - duty / 2)) / h;
    }
    return sum;
}

// Kick: a sine that drops from 180 Hz to 48 Hz, a click for the attack and a knock an octave up
// that small speakers can still play.
gdm::Sample MakeKick() {
    constexpr int rate = 8363;
    Noise noise(0x4b1c);
    std::vector<double> s;
    double phase = 0;
    for (int n = 0; n < rate * 18 / 100; ++n) {
        const double t = static_cast<double>(n) / rate;
        const double freq = 48 + 132 * std::exp(-t / 0.025);
        phase += freq / rate;
        const double body = std::sin(TwoPi * phase) * std::exp(-t / 0.11);
        const double knock = 0.3 * std::sin(2 * TwoPi * phase) * std::exp(-t / 0.035);
        const double click = noise.Next() * std::exp(-t / 0.0025) * 0.5;
        s.push_back(std::tanh(1.8 * (body + knock + click)));
    }
    Normalise(s, 1.0);
    return OneShot("kick", "kick.smp", rate, 44, s);
}

// Snare: a short drum tone, a rattle of noise above 800 Hz and a bright crack above 4 kHz.
gdm::Sample MakeSnare() {
    constexpr int rate = 16000;
    Noise noise(0x5a4e);
    std::vector<double> tone, rattle, crack;
    for (int n = 0; n < rate * 13 / 100; ++n) {
        const double t = static_cast<double>(n) / rate;
        tone.push_back(0.5 * std::sin(TwoPi * 185 * t) * std::exp(-t / 0.03) +
                       0.25 * std::sin(TwoPi * 330 * t) * std::exp(-t / 0.018));
        const double white = noise.Next();
        rattle.push_back(white * std::exp(-t / 0.055));
        crack.push_back(white * std::exp(-t / 0.006));
    }
    HighPass(rattle, rate, 800);
    HighPass(crack, rate, 4000);
    HighPass(crack, rate, 4000);
    std::vector<double> s;
    for (std::size_t i = 0; i < tone.size(); ++i) s.push_back(std::tanh(1.4 * (tone[i] + 1.1 * rattle[i] + 1.6 * crack[i])));
    Normalise(s, 1.0);
    return OneShot("snare", "snare.smp", rate, 50, s);
}

// Cymbals: high-passed noise with a few inharmonic square waves for a metallic ring.
std::vector<double> Metal(int rate, double seconds, double decay, std::uint32_t seed, double lowCut) {
    static constexpr double Partials[] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    Noise noise(seed);
    std::vector<double> s;
    for (int n = 0; n < static_cast<int>(rate * seconds); ++n) {
        const double t = static_cast<double>(n) / rate;
        double metal = 0;
        for (double f : Partials) metal += std::sin(TwoPi * f * 2.5 * t) > 0 ? 1 : -1;
        s.push_back((noise.Next() + 0.08 * metal) * std::exp(-t / decay));
    }
    HighPass(s, rate, lowCut);
    HighPass(s, rate, lowCut * 0.6);
    Normalise(s, 1.0);
    return s;
}

gdm::Sample MakeClosedHat() {
    return OneShot("closed hat", "chat.smp", 22050, 48, Metal(22050, 0.045, 0.015, 0x1a7, 5000));
}

gdm::Sample MakeOpenHat() {
    return OneShot("open hat", "ohat.smp", 16000, 64, Metal(16000, 0.1, 0.045, 0x2b9, 4000));
}

// Crash: 0.15 s of wash, stored at the hats' rate so that it keeps its highs above
// 8 kHz, and cut lower than they are for its body.
gdm::Sample MakeCrash() {
    return OneShot("crash", "crash.smp", 22050, 64, Metal(22050, 0.15, 0.075, 0x3c5, 2000));
}

// Bass: a saw whose low-pass closes during the attack and stays open enough for its upper
// harmonics to carry on small speakers, over a sine at the root.
gdm::Sample MakeBass() {
    constexpr int period = 64;
    constexpr int attack = 8 * period;
    return Looped("bass", "bass.smp", period, attack, 8, 28, [&](int n) {
        const double closing = std::max(0.0, 1.0 - static_cast<double>(n) / attack);
        const double cutoff = 10.0 + 12.0 * closing * closing;
        const double phase = static_cast<double>(n) / period;
        return Saw(phase, cutoff, 24) + 0.5 * std::sin(TwoPi * phase);
    });
}

// Pad: three detuned saws in one loop (32, 31 and 33 cycles), which beat against each other;
// the attack fades the same wave in.
gdm::Sample MakePad() {
    constexpr int period = 32;
    constexpr int cycles = 32;
    constexpr int loopLength = period * cycles;
    constexpr int attack = 256;
    return Looped("pad", "pad.smp", period, attack, cycles, 40, [&](int n) {
        const double pos = static_cast<double>((n - attack + 4 * loopLength) % loopLength) / loopLength;
        const double fadeIn = std::min(1.0, static_cast<double>(n) / attack);
        const double voices = Saw(pos * cycles, 9, 15) + 0.8 * Saw(pos * (cycles - 1), 9, 15) +
                              0.8 * Saw(pos * (cycles + 1), 9, 15);
        return voices * fadeIn;
    });
}

// Lead: a pulse of fixed width with some saw, brighter during the attack, then one steady cycle
// looped: the tone holds still and the patterns give it its motion (glides, vibrato, swells).
// A width that swept over the loop would repeat at the note's pitch over the loop's cycles, a
// flutter of a few tens of hertz across the melody's range.
gdm::Sample MakeLead() {
    constexpr int period = 32;
    constexpr int attack = 6 * period;
    constexpr double duty = 0.3;
    return Looped("lead", "lead.smp", period, attack, 1, 44, [&](int n) {
        const double phase = static_cast<double>(n) / period;
        const double bright = std::max(0.0, 1.0 - static_cast<double>(n) / attack);
        return Pulse(phase, duty, 15) + 0.7 * Saw(phase, 7 + 6 * bright, 15);
    });
}

// Pluck for arpeggios: harmonics that die away faster the higher they are.
gdm::Sample MakePluck() {
    constexpr int rate = static_cast<int>(32 * MiddleC + 0.5);
    std::vector<double> s;
    for (int n = 0; n < rate * 15 / 100; ++n) {
        const double t = static_cast<double>(n) / rate;
        double sum = 0;
        for (int h = 1; h <= 10; ++h) sum += std::sin(TwoPi * h * MiddleC * t) * std::exp(-t * (8.0 + 9.0 * h)) / std::pow(h, 0.7);
        s.push_back(sum * std::exp(-t / 0.07));
    }
    Normalise(s, 0.95);
    return OneShot("pluck", "pluck.smp", static_cast<std::uint16_t>(rate), 50, s);
}

}  // namespace

std::vector<gdm::Sample> MakeAll() {
    return {MakeKick(), MakeSnare(), MakeClosedHat(), MakeOpenHat(), MakeCrash(),
            MakeBass(), MakePad(),   MakeLead(),      MakePluck()};
}

}  // namespace instruments
