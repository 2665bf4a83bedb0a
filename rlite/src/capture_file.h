// A capture's file while it is written: nameless (or under a hidden temporary
// name) until it is complete, then linked at the first free numbered name.
// Nothing is ever written over, and a symlink at the name is never followed.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace rl {

class CaptureFile {
public:
    CaptureFile() = default;
    CaptureFile(const CaptureFile &) = delete;
    CaptureFile &operator=(const CaptureFile &) = delete;
    ~CaptureFile() { Discard(); }

    bool Open(int dirfd);                        // a fresh temporary file in dirfd
    bool Write(const void *data, size_t size);   // buffered; fails for good after the first error
    bool Flush();
    int LinkAs(const char *name);                // 0, or errno (EEXIST when the name is taken)
    int LinkFirstFree(const char *pattern, int from);  // the number linked at, or -1
    void Discard();                              // removes whatever is not linked yet
    int Error() const { return error_; }         // errno of the first failure

private:
    bool Fail(int error);

    int dirfd_ = -1;
    int fd_ = -1;
    std::string tempName_;  // empty for an O_TMPFILE file
    int error_ = 0;
    size_t used_ = 0;
    uint8_t buffer_[64 * 1024];
};

// The number of the first name, from `from` on, at which nothing exists (file,
// symlink, directory, anything).
int FirstFreeNumber(int dirfd, const char *pattern, int from);

// Removes every named temporary still being written, for a process that ends
// mid-capture (the display is gone, an exit()); nameless ones go with the
// process anyway.
void RemoveUnfinishedCaptureFiles();

// For tests only: the write(2) that capture files use, a switch that makes
// them take the named-temporary path that filesystems without O_TMPFILE need,
// and the name that path tries first, so that a test can put something there.
struct CaptureTestHooks {
    ssize_t (*write)(int fd, const void *data, size_t size);
    bool noTmpfile;
    const char *tempName;  // null: a made-up name every time
};
extern CaptureTestHooks captureTestHooks;

}  // namespace rl
