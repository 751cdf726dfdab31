// tillvoro-layer-check <source folder>
//
// Reads every #include "..." of the .h and .cpp files under the folder and
// fails (exit 1) on one that points up the order of the folders, printing
//   <file>:<line>: includes <file> (<folder> may not use <folder>)
// for each. The order, from the ground up (a folder may use the ones below
// it and itself, subfolders included):
//
//   base      the files at the top of src/ except main.cpp: json.h, outcome.h,
//             money, config, api_end_points
//   platform  stand-ins for the operating system's services, no widgets
//   locale    translations and the language
//   models    local tables and records
//   apis      server clients, their reply and error mapping, the session watch
//   helpers   services that join the two: Helper, paged loader, receipt
//             builder and printer, the sale upload, the catalogue download
//   states    one state holder per screen
//   ui        widgets, theme, navigator, the widget stand-ins (ui/platform)
//   pages     the screens, the route table and the application root
//   main      main.cpp
//
// A folder that is not in the order is an error too, so a new folder is
// placed on purpose. Includes that name no file of the tree (system headers
// in quotes, generated .moc files) are left alone.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kOrder = {"base",   "platform", "locale", "models", "apis",
                                         "helpers", "states",   "ui",     "pages",  "main"};

int rank(const std::string &layer) {
    for (size_t i = 0; i < kOrder.size(); ++i)
        if (kOrder[i] == layer) return int(i);
    return -1;
}

// The layer of a path relative to the source folder.
std::string layerOf(const fs::path &relative) {
    auto it = relative.begin();
    if (it == relative.end()) return {};
    const std::string first = it->string();
    if (std::next(it) == relative.end()) return first == "main.cpp" ? "main" : "base";
    return first;
}

// The name of a line's `#include "..."`, or nothing (the same lines as the
// pattern ^\s*#\s*include\s*"([^"]+)"; a hand-written match, since
// <regex> alone took most of this tool's compile time).
std::optional<std::string> includedName(const std::string &line) {
    size_t i = 0;
    auto blanks = [&] {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    };
    blanks();
    if (i >= line.size() || line[i] != '#') return std::nullopt;
    ++i;
    blanks();
    if (line.compare(i, 7, "include") != 0) return std::nullopt;
    i += 7;
    blanks();
    if (i >= line.size() || line[i] != '"') return std::nullopt;
    const size_t end = line.find('"', ++i);
    if (end == std::string::npos || end == i) return std::nullopt;
    return line.substr(i, end - i);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <source folder>\n", argv[0]);
        return 2;
    }
    const fs::path root = fs::weakly_canonical(argv[1]);
    if (!fs::is_directory(root)) {
        std::fprintf(stderr, "%s is not a folder\n", root.c_str());
        return 2;
    }
    std::vector<fs::path> files;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        const auto ext = entry.path().extension();
        if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp")) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());

    int problems = 0;
    std::map<std::string, bool> unplaced;
    for (const fs::path &file : files) {
        const fs::path rel = fs::relative(file, root);
        const std::string from = layerOf(rel);
        if (rank(from) < 0) {
            if (!unplaced[from])
                std::printf("%s: folder \"%s\" is not in the order of layers\n", rel.c_str(), from.c_str());
            unplaced[from] = true;
            ++problems;
            continue;
        }
        std::ifstream in(file);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            const std::optional<std::string> included = includedName(line);
            if (!included) continue;
            const std::string &name = *included;
            fs::path target;
            if (fs::exists(root / name))
                target = fs::weakly_canonical(root / name);
            else if (fs::exists(file.parent_path() / name))
                target = fs::weakly_canonical(file.parent_path() / name);
            else
                continue;
            const fs::path targetRel = fs::relative(target, root);
            if (targetRel.empty() || *targetRel.begin() == "..") continue;
            const std::string to = layerOf(targetRel);
            if (rank(to) < 0 || rank(to) <= rank(from)) continue;
            std::printf("%s:%d: includes %s (%s may not use %s)\n", rel.c_str(), number, targetRel.c_str(),
                        from.c_str(), to.c_str());
            ++problems;
        }
    }
    if (problems) {
        std::printf("%d include(s) against the order of layers\n", problems);
        return 1;
    }
    std::printf("%zu files, every include points down the order of layers\n", files.size());
    return 0;
}
