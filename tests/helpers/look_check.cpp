// tillvoro-look-check <folder>
//
// The screens take their colours and shapes from the theme (ui/app_theme):
// fails (exit 1) on a colour written out or a style sheet set in a .h or
// .cpp file under the folder, printing
//   <file>:<line>: <what>
// for each: a "#rrggbb" or "#rgb" literal, a QColor(0x..) and a
// setStyleSheet( call.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::vector<std::pair<std::regex, const char *>> rules = {
        {std::regex(R"(#[0-9A-Fa-f]{6}\b|#[0-9A-Fa-f]{3}\b)"), "a colour literal"},
        {std::regex(R"(QColor\s*\(\s*0x)"), "a colour literal"},
        {std::regex(R"(\bsetStyleSheet\s*\()"), "a style sheet of its own"},
    };
    std::vector<fs::path> files;
    for (const auto &entry : fs::recursive_directory_iterator(argv[1]))
        if (entry.is_regular_file() && (entry.path().extension() == ".cpp" || entry.path().extension() == ".h"))
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    int found = 0;
    for (const fs::path &file : files) {
        std::ifstream in(file);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            const auto first = line.find_first_not_of(" \t");
            if (first != std::string::npos && line[first] == '#') continue;  // the preprocessor's lines
            for (const auto &[pattern, what] : rules)
                if (std::regex_search(line, pattern)) {
                    std::printf("%s:%d: %s (the theme's roles give the look)\n",
                                fs::relative(file, argv[1]).generic_string().c_str(), number, what);
                    ++found;
                    break;
                }
        }
    }
    if (found) std::printf("%d line(s) with a look of their own\n", found);
    return found ? 1 : 0;
}
