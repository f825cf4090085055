// Makes the console font the window's text mode draws with: the 8x16 glyph of every character of
// code page 437 (20h..7Eh and 80h..FFh), taken from PSF console fonts (gzip-compressed or not).
//   gen-console-font OUT.cpp FONT.psf[.gz]...
// Each character takes its glyph from the first font that maps its Unicode code point. A font
// that cannot be read, is not 8x16, or leaves a character without a glyph ends with code 1 and
// says which, so the build stops instead of showing blanks.
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/cp437.h"

namespace {

constexpr int GlyphHeight = 16;
using Glyph = std::array<std::uint8_t, GlyphHeight>;

struct Font {
    std::string path;
    std::map<char32_t, Glyph> byCodePoint;
};

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "gen-console-font: %s\n", message.c_str());
    std::exit(1);
}

std::vector<std::uint8_t> ReadAll(const std::string& path) {
    gzFile file = gzopen(path.c_str(), "rb");  // reads a plain file as it is, too
    if (!file) Fail(path + ": cannot be opened");
    std::vector<std::uint8_t> data;
    std::uint8_t buffer[65536];
    int n;
    while ((n = gzread(file, buffer, sizeof buffer)) > 0) data.insert(data.end(), buffer, buffer + n);
    const bool failed = n < 0;
    gzclose(file);
    if (failed) Fail(path + ": cannot be read");
    return data;
}

std::uint32_t Le32(const std::vector<std::uint8_t>& d, std::size_t at) {
    return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | std::uint32_t{d[at + 3]} << 24;
}

// One UTF-8 sequence from the PSF2 table, or nothing when it is not well formed.
std::optional<char32_t> DecodeUtf8(const std::vector<std::uint8_t>& d, std::size_t& at, std::size_t end) {
    const std::uint8_t lead = d[at++];
    int more = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (more < 0) return std::nullopt;
    char32_t cp = more == 0 ? lead : lead & (0x3F >> more);
    for (; more > 0; --more) {
        if (at >= end || (d[at] & 0xC0) != 0x80) return std::nullopt;
        cp = cp << 6 | (d[at++] & 0x3F);
    }
    return cp;
}

// PSF1 (magic 36h 04h) and PSF2 (magic 72h B5h 4Ah 86h), each with its Unicode table. Only the
// first code point of each entry counts; sequences (combining forms) are skipped.
Font Load(const std::string& path) {
    const std::vector<std::uint8_t> d = ReadAll(path);
    Font font{path, {}};
    std::size_t glyphCount = 0, glyphSize = 0, glyphs = 0, table = 0;
    unsigned width = 8, height = 0;
    bool psf2 = false;
    if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
        glyphCount = d[2] & 1 ? 512 : 256;
        height = d[3];
        glyphSize = height;
        glyphs = 4;
        if (!(d[2] & 2)) Fail(path + ": a PSF1 font without a Unicode table");
    } else if (d.size() >= 32 && Le32(d, 0) == 0x864AB572u) {
        psf2 = true;
        glyphs = Le32(d, 8);
        if (!(Le32(d, 12) & 1)) Fail(path + ": a PSF2 font without a Unicode table");
        glyphCount = Le32(d, 16);
        glyphSize = Le32(d, 20);
        height = Le32(d, 24);
        width = Le32(d, 28);
    } else {
        Fail(path + ": not a PSF console font");
    }
    if (width != 8 || height != GlyphHeight || glyphSize != GlyphHeight)
        Fail(path + ": glyphs are " + std::to_string(width) + "x" + std::to_string(height) + ", not 8x16");
    table = glyphs + glyphCount * glyphSize;
    if (table > d.size()) Fail(path + ": shorter than its glyphs");
    std::size_t at = table;
    for (std::size_t g = 0; g < glyphCount; ++g) {
        Glyph glyph;
        for (int row = 0; row < GlyphHeight; ++row) glyph[row] = d[glyphs + g * glyphSize + row];
        bool inSequence = false;
        for (;;) {
            if (at >= d.size()) Fail(path + ": its Unicode table ends early");
            if (psf2) {
                if (d[at] == 0xFF) { ++at; break; }
                if (d[at] == 0xFE) { ++at; inSequence = true; continue; }
                const auto cp = DecodeUtf8(d, at, d.size());
                if (!cp) Fail(path + ": broken UTF-8 in its Unicode table");
                if (!inSequence) font.byCodePoint.emplace(*cp, glyph);
            } else {
                if (at + 1 >= d.size()) Fail(path + ": its Unicode table ends early");
                const char32_t v = d[at] | d[at + 1] << 8;
                at += 2;
                if (v == 0xFFFF) break;
                if (v == 0xFFFE) { inSequence = true; continue; }
                if (!inSequence) font.byCodePoint.emplace(v, glyph);
            }
        }
    }
    return font;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) Fail("usage: gen-console-font OUT.cpp FONT.psf[.gz]...");
    std::vector<Font> fonts;
    for (int i = 2; i < argc; ++i) fonts.push_back(Load(argv[i]));
    std::array<Glyph, 256> table{};
    for (int c = 0x20; c <= 0xFF; ++c) {
        if (c == 0x7F) continue;
        const char32_t cp = Cp437CodePoint(static_cast<unsigned char>(c));
        const Glyph* found = nullptr;
        for (const Font& font : fonts)
            if (auto it = font.byCodePoint.find(cp); it != font.byCodePoint.end()) {
                found = &it->second;
                break;
            }
        if (!found) {
            char what[64];
            std::snprintf(what, sizeof what, "code page 437 character %02Xh (U+%04X)", c, static_cast<unsigned>(cp));
            std::string names;
            for (const Font& font : fonts) names += " " + font.path;
            Fail(std::string("no glyph for ") + what + " in" + names);
        }
        table[c] = *found;
    }
    std::ofstream out(argv[1], std::ios::trunc);
    out << "// Made by gen-console-font from";
    for (int i = 2; i < argc; ++i) out << ' ' << std::string(argv[i]).substr(std::string(argv[i]).find_last_of('/') + 1);
    out << "; do not edit.\n#include \"backend/console_font.h\"\n\nnamespace backend {\n"
           "const std::array<std::array<std::uint8_t, 16>, 256> ConsoleFont = {{\n";
    char line[128];
    for (const Glyph& glyph : table) {
        out << "    {{";
        for (int row = 0; row < GlyphHeight; ++row) {
            std::snprintf(line, sizeof line, "%s0x%02X", row ? ", " : "", glyph[row]);
            out << line;
        }
        out << "}},\n";
    }
    out << "}};\n}  // namespace backend\n";
    out.close();
    if (!out) Fail(std::string(argv[1]) + ": cannot be written");
    return 0;
}
