#include "measure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <libopenmpt/libopenmpt.hpp>
#include <map>
#include <sstream>

namespace {
// The module as the kit plays it, once through, mixed to mono at the recording's rate, with the
// frame at which each accented row begins.
struct Render {
    std::vector<float> mono;
    std::map<std::pair<int, int>, std::size_t> rowStart;
};

constexpr std::size_t StepFrames = 16;  // how finely the row starts are found

bool RenderModule(std::span<const std::uint8_t> file, int rate, const std::vector<Accent>& accents, Render& out,
                  std::string& error) {
    std::ostream silent(nullptr);
    try {
        const std::map<std::string, std::string> ctls{{"play.at_end", "stop"}, {"dither", "0"}};
        openmpt::module module(file.data(), file.size(), silent, ctls);
        module.set_repeat_count(0);
        std::vector<std::pair<int, int>> wanted;
        for (const Accent& a : accents) wanted.emplace_back(a.order, a.row);
        std::vector<float> stereo(2 * StepFrames);
        for (;;) {
            const std::pair<int, int> at{module.get_current_order(), module.get_current_row()};
            if (!out.rowStart.count(at) && std::find(wanted.begin(), wanted.end(), at) != wanted.end())
                out.rowStart[at] = out.mono.size();
            const std::size_t got = module.read_interleaved_stereo(rate, StepFrames, stereo.data());
            for (std::size_t i = 0; i < got; ++i) out.mono.push_back(stereo[2 * i] + stereo[2 * i + 1]);
            if (got < StepFrames) break;
        }
    } catch (const std::exception& e) {
        error = std::string("cannot render the module: ") + e.what();
        return false;
    }
    return true;
}

// Loudness per hop of hop frames: log energy of the whole band, or the root of the energy of the
// first difference, which follows the attacks of the drums.
std::vector<double> Envelope(const std::vector<float>& mono, std::size_t hop, bool attacks) {
    std::vector<double> env(mono.size() / hop);
    for (std::size_t k = 0; k < env.size(); ++k) {
        double e = 0;
        for (std::size_t i = k * hop; i < (k + 1) * hop; ++i) {
            const double v = attacks ? (i ? mono[i] - mono[i - 1] : 0.0) : mono[i];
            e += v * v;
        }
        env[k] = attacks ? std::sqrt(e) : std::log(1e-6 + e);
    }
    return env;
}

// Pearson correlation of a[0..n) and b[0..n).
double Correlation(const double* a, const double* b, std::size_t n) {
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sa += a[i];
        sb += b[i];
        saa += a[i] * a[i];
        sbb += b[i] * b[i];
        sab += a[i] * b[i];
    }
    const double cov = sab - sa * sb / n, va = saa - sa * sa / n, vb = sbb - sb * sb / n;
    return va > 0 && vb > 0 ? cov / std::sqrt(va * vb) : 0;
}

std::vector<float> Mono(std::span<const std::int16_t> stereo) {
    std::vector<float> mono(stereo.size() / 2);
    for (std::size_t i = 0; i < mono.size(); ++i)
        mono[i] = static_cast<float>((stereo[2 * i] + stereo[2 * i + 1]) / 32768.0);
    return mono;
}

// The recording up to its last sound: a recorder goes on after the show has ended, and the silence
// there, set against the song that would have gone on, would hide where the song lies.
std::vector<float> UpToLastSound(const std::vector<float>& rec) {
    constexpr float Silent = 4 / 32768.0f;  // a few steps of 16 bits
    std::size_t end = rec.size();
    while (end > 0 && std::fabs(rec[end - 1]) < Silent) --end;
    return {rec.begin(), rec.begin() + static_cast<std::ptrdiff_t>(end)};
}

// Where the song starts in the recording, in frames, to the nearest coarse hop: the lag at which the
// loudness of the two agrees best over at least MinOverlap of song.
bool SongStart(const std::vector<float>& ref, const std::vector<float>& rec, int rate, long& startFrame,
               std::string& error) {
    const auto hop = static_cast<std::size_t>(rate / 100);
    const std::vector<double> a = Envelope(ref, hop, false), b = Envelope(UpToLastSound(rec), hop, false);
    const std::size_t minOverlap = 1000;  // 10 s
    double best = -2;
    long bestLag = -1;
    for (std::size_t lag = 0; lag + minOverlap <= b.size(); ++lag) {
        const std::size_t n = std::min(a.size(), b.size() - lag);
        const double c = Correlation(a.data(), b.data() + lag, n);
        if (c > best) best = c, bestLag = static_cast<long>(lag);
    }
    if (bestLag < 0 || best < 0.5) {
        error = "the recording does not hold the song (at least 10 s of it)";
        return false;
    }
    startFrame = bestLag * static_cast<long>(hop);
    return true;
}
}  // namespace

std::vector<Accent> ShowAccents() {
    std::vector<Accent> accents;
    for (int order = 2; order <= 4; ++order)
        for (int row = 0; row < 64; row += 4) accents.push_back({order, row});
    for (int order : {14, 15, 16, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30})
        for (int row : {4, 17, 40, 53}) accents.push_back({order, row});
    return accents;
}

bool ReadTimeline(const std::string& path, std::vector<TimelineFrame>& frames, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::string line;
    std::getline(in, line);
    if (line != "frame,presented_ns,part,order,row,ticks,answered_ns") {
        error = path + " is not a timeline of the live program (frame,presented_ns,part,order,row,ticks,answered_ns)";
        return false;
    }
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::stringstream ss(line);
        for (std::string cell; std::getline(ss, cell, ',');) cells.push_back(cell);
        if (cells.size() < 7) continue;
        try {
            frames.push_back({std::stoll(cells[1]), std::stoi(cells[3]), std::stoi(cells[4]), std::stoll(cells[6])});
        } catch (const std::exception&) {
            error = path + ": unreadable line '" + line + "'";
            return false;
        }
    }
    return true;
}

bool MeasureSync(std::span<const std::int16_t> recording, int rate, const FrameClock& clock,
                 std::span<const std::uint8_t> module, const std::vector<TimelineFrame>& timeline,
                 const std::vector<Accent>& accents, SyncReport& report, std::string& error) {
    Render ref;
    if (!RenderModule(module, rate, accents, ref, error)) return false;
    const std::vector<float> rec = Mono(recording);
    long start = 0;
    if (!SongStart(ref.mono, rec, rate, start, error)) return false;
    report.songStartNs = clock.At(static_cast<double>(start));

    // Each accent on its own: the attacks around the row in the render, slid over the recording
    // near where the song's start puts them; the best fit is where the row was heard.
    const auto hop = static_cast<std::size_t>(std::max(1, rate / 4000));
    const std::vector<double> a = Envelope(ref.mono, hop, true), b = Envelope(rec, hop, true);
    const long before = static_cast<long>(0.030 * rate / hop), after = static_cast<long>(0.090 * rate / hop);
    const long reach = static_cast<long>(0.020 * rate / hop);
    for (const Accent& accent : accents) {
        const auto found = ref.rowStart.find({accent.order, accent.row});
        if (found == ref.rowStart.end()) {
            ++report.notHeard;
            continue;
        }
        const long at = static_cast<long>(found->second / hop);
        const long from = at - before, n = before + after;
        const long guess = at + start / static_cast<long>(hop);
        if (from < 0 || at + after > static_cast<long>(a.size()) || guess - before - reach < 0 ||
            guess + after + reach > static_cast<long>(b.size())) {
            ++report.notHeard;
            continue;
        }
        std::vector<double> fit(static_cast<std::size_t>(2 * reach + 1));
        for (long d = -reach; d <= reach; ++d)
            fit[static_cast<std::size_t>(d + reach)] =
                Correlation(&a[static_cast<std::size_t>(from)], &b[static_cast<std::size_t>(guess - before + d)],
                            static_cast<std::size_t>(n));
        const auto best = static_cast<long>(std::max_element(fit.begin(), fit.end()) - fit.begin());
        double shift = static_cast<double>(best - reach);
        if (best > 0 && best < 2 * reach) {  // between hops, from the parabola through the peak
            const double l = fit[best - 1], c = fit[best], r = fit[best + 1];
            if (l - 2 * c + r < 0) shift += 0.5 * (l - r) / (l - 2 * c + r);
        }
        if (fit[best] < 0.5) {
            ++report.notHeard;
            continue;
        }
        const double heardFrame = static_cast<double>(found->second) + start + shift * static_cast<double>(hop);
        AccentResult result;
        result.accent = accent;
        result.match = fit[best];
        result.heardNs = std::llround(clock.At(heardFrame));
        const auto frame = std::find_if(timeline.begin(), timeline.end(), [&](const TimelineFrame& f) {
            return f.order == accent.order && f.row == accent.row;
        });
        if (frame == timeline.end()) {
            ++report.notAnswered;
            continue;
        }
        result.presentedNs = frame->presentedNs;
        result.errorMs = static_cast<double>(result.presentedNs - result.heardNs) / 1e6;
        result.answerErrorMs = static_cast<double>(frame->answeredNs - result.heardNs) / 1e6;
        report.accents.push_back(result);
    }
    return true;
}

Distribution Summarise(const std::vector<AccentResult>& results, bool answers) {
    Distribution d;
    if (results.empty()) return d;
    std::vector<double> e, size;
    for (const AccentResult& r : results) {
        const double v = answers ? r.answerErrorMs : r.errorMs;
        e.push_back(v);
        size.push_back(std::fabs(v));
    }
    std::sort(e.begin(), e.end());
    std::sort(size.begin(), size.end());
    // Nearest rank: the smallest value that at least that share of the accents do not exceed.
    auto rank = [](const std::vector<double>& v, double p) {
        const auto k = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size())));
        return v[std::clamp<std::size_t>(k, 1, v.size()) - 1];
    };
    const std::size_t n = e.size();
    d.median = n % 2 ? e[n / 2] : (e[n / 2 - 1] + e[n / 2]) / 2;
    d.p95 = rank(e, 0.95);
    d.absP95 = rank(size, 0.95);
    d.min = e.front();
    d.max = e.back();
    return d;
}
