#pragma once
// A line as the 80-column text screen shows it: the cursor wraps at the right edge, so a longer line
// takes several rows. Messages that name a file under the suite's temporary directory are compared
// this way, since the length of that directory's name depends on where the suite runs.
#include <string>
#include <vector>

#include "platform/console.h"

// The rows with their trailing blanks removed, as TheConsole().Row() gives them. The line is UTF-8, as
// the program writes its lines out (ASCII reads the same in the screen's code page): a character is
// a lead byte with the continuation bytes after it.
inline std::vector<std::string> ScreenRows(const std::string& line) {
    std::vector<std::string> rows(1);
    int column = 0;
    for (const char c : line) {
        const bool continues = (static_cast<unsigned char>(c) & 0xC0) == 0x80;
        if (!continues && column == platform::TextScreen::Columns) {
            rows.emplace_back();
            column = 0;
        }
        if (!continues) ++column;
        rows.back() += c;
    }
    for (auto& row : rows) row.erase(row.find_last_not_of(' ') + 1);
    return rows;
}
