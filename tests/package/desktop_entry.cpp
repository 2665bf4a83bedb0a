// Reads a desktop entry's [Desktop Entry] keys, nothing else of the format.
#include "desktop_entry.h"

#include <fstream>

namespace pkg {

// Builds the launcher entry's path and reads an entry into a map. A file that can't be opened
// gives an empty map.
std::filesystem::path DesktopEntryPath(const std::filesystem::path &prefix)
{
    return prefix / "share/applications" / (std::string(VOSSAMIR_APP_ID) + ".desktop");
}

std::map<std::string, std::string> DesktopKeys(const std::filesystem::path &path)
{
    std::map<std::string, std::string> keys;
    std::ifstream in(path);
    bool inGroup = false;
    for (std::string line; std::getline(in, line);) {
        // Every header line sets the flag anew, so keys of a later group can't overwrite these.
        if (!line.empty() && line[0] == '[') inGroup = line == "[Desktop Entry]";
        const size_t eq = line.find('=');
        if (inGroup && eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
}

}  // namespace pkg
