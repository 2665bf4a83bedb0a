// mkdtemp for a name no one else holds; std::filesystem for the rest.
#include "scratch_dir.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace support {

ScratchDir::ScratchDir(const std::string &prefix)
{
    std::error_code error;
    std::string name = (fs::temp_directory_path(error) / (prefix + "-XXXXXX")).string();
    // mkdtemp fills in the X's inside name's own buffer, so name is copied to path_ only after it
    // succeeds. On failure path_ stays empty, which the destructor and ScratchWorkdir both test.
    if (!error && mkdtemp(name.data())) path_ = name;
}

ScratchDir::~ScratchDir()
{
    std::error_code ignored;
    if (!path_.empty() && !keep_) fs::remove_all(path_, ignored);
}

std::vector<std::string> ScratchDir::Listing() const
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(path_, error)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

ScratchWorkdir::ScratchWorkdir(const std::string &prefix) : dir_(prefix)
{
    std::error_code error;
    old_ = fs::current_path(error).string();
    // Without a known directory to return to, or one to enter, the process stays put and Leave()
    // does nothing.
    if (error || dir_.Path().empty()) return;
    fs::current_path(dir_.Path(), error);
    entered_ = !error;
}

void ScratchWorkdir::Leave()
{
    if (!entered_) return;
    std::error_code ignored;
    fs::current_path(old_, ignored);
    // Cleared so that the destructor's call after an explicit Leave() changes nothing.
    entered_ = false;
}

}  // namespace support
