// A fresh directory under the system's temporary folder for one test's files,
// removed with everything in it when the owner goes.
#pragma once

#include <string>
#include <vector>

namespace support {

class ScratchDir {
public:
    explicit ScratchDir(const std::string &prefix);
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    const std::string &Path() const { return path_; }  // empty when none could be made
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }
    std::vector<std::string> Listing() const;  // its entries' names, sorted
    void Keep() { keep_ = true; }               // leave it for a person to look at

private:
    std::string path_;
    bool keep_ = false;
};

// A scratch directory that is the working directory while it lives, for
// code that writes where it runs (captures go to the working directory).
class ScratchWorkdir {
public:
    explicit ScratchWorkdir(const std::string &prefix);
    ~ScratchWorkdir() { Leave(); }  // then the directory goes
    bool Entered() const { return entered_; }
    const ScratchDir &Dir() const { return dir_; }
    void Leave();  // back to where the process was

private:
    ScratchDir dir_;
    std::string old_;
    bool entered_ = false;
};

}  // namespace support
