#pragma once

// A full disk as a writer sees it: while the limit lives, every write of
// this process beyond Bytes into a file fails (EFBIG), as it would with no
// space left, and the file holds what came before.

#include <csignal>
#include <sys/resource.h>

namespace marlith::test {

class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t Bytes) {
        fOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &fOld);
        rlimit limit = fOld;
        limit.rlim_cur = Bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &fOld);
        std::signal(SIGXFSZ, fOldHandler);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    rlimit fOld{};
    void (*fOldHandler)(int) = nullptr;
};

} // namespace marlith::test
