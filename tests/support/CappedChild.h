#pragma once

#include <QString>

#include <sys/resource.h>

namespace testsupport {

// A test that caps the size of the files it writes runs in a child process of the test
// program, so that no other test and no worker of the parent meets the cap:
//
//     if (testsupport::runsInChild())
//         return; // the parent: the child ran this test and passed
//     ... // the child: set up, cap, write, check
//
// In the parent it runs the current test again in a child process and checks that it passed.
bool runsInChild();

// Files this process writes may grow to at most `bytes` while it lives: a write past it
// fails with EFBIG, as a write to a full disk fails with ENOSPC (SIGXFSZ is ignored).
class FileSizeCap
{
public:
    explicit FileSizeCap(qint64 bytes);
    ~FileSizeCap();
    FileSizeCap(const FileSizeCap &) = delete;
    FileSizeCap &operator=(const FileSizeCap &) = delete;

private:
    rlimit m_before {};
};

} // namespace testsupport
