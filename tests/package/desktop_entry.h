// The installed launcher entry, read as a menu or a dock reads it.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace pkg {

// Where an install under prefix puts the entry: named by the AppStream id.
std::filesystem::path DesktopEntryPath(const std::filesystem::path &prefix);

// The keys of its [Desktop Entry] group.
std::map<std::string, std::string> DesktopKeys(const std::filesystem::path &path);

}  // namespace pkg
