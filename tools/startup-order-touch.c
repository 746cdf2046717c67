// Preloaded into the app by tools/startup-order: logs the read-only data of the main program
// that the app reads. The data is made unreadable; a read faults, the page is made readable for
// that one instruction (stepped with the trap flag) and unreadable again. The log
// (READER_TOUCH_LOG) lists each 16-byte piece read once, as an address of the program's symbol
// table. x86-64 Linux only; the app runs some hundred times slower.
#define _GNU_SOURCE
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

enum { kMaxRanges = 8, kPiece = 16, kMaxOpen = 4, kTrapFlag = 0x100 };

static int logFd = -1;
static uintptr_t base; // where the program is loaded
static uintptr_t lo[kMaxRanges], hi[kMaxRanges];
static unsigned char *seen[kMaxRanges]; // a bit per piece already logged
static int ranges;
// The pages this thread opened for the instruction it is stepping.
static __thread __attribute__((tls_model("initial-exec"))) uintptr_t openPages[kMaxOpen];
static __thread __attribute__((tls_model("initial-exec"))) int openCount;

static void logAddress(uintptr_t v)
{
    char digits[24];
    int n = 0;
    do {
        digits[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v);
    char line[25];
    for (int i = 0; i < n; ++i)
        line[i] = digits[n - 1 - i];
    line[n] = '\n';
    if (write(logFd, line, (size_t)n + 1) < 0) {
    }
}

static void onFault(int sig, siginfo_t *info, void *context)
{
    const uintptr_t addr = (uintptr_t)info->si_addr;
    int r = 0;
    while (r < ranges && (addr < lo[r] || addr >= hi[r]))
        ++r;
    if (r == ranges || openCount == kMaxOpen) {
        signal(sig, SIG_DFL); // a real fault: it ends the program as it would have
        return;
    }
    const uintptr_t piece = (addr - lo[r]) / kPiece;
    if (!(seen[r][piece / 8] & (1u << (piece % 8)))) {
        seen[r][piece / 8] |= (unsigned char)(1u << (piece % 8));
        logAddress(addr - base);
    }
    const uintptr_t page = addr & ~(uintptr_t)4095;
    mprotect((void *)page, 4096, PROT_READ);
    openPages[openCount++] = page;
    ((ucontext_t *)context)->uc_mcontext.gregs[REG_EFL] |= kTrapFlag;
}

static void onTrap(int sig, siginfo_t *info, void *context)
{
    (void)info;
    if (!openCount) {
        signal(sig, SIG_DFL);
        return;
    }
    while (openCount)
        mprotect((void *)openPages[--openCount], 4096, PROT_NONE);
    ((ucontext_t *)context)->uc_mcontext.gregs[REG_EFL] &= ~(greg_t)kTrapFlag;
}

static int findSegments(struct dl_phdr_info *info, size_t size, void *data)
{
    (void)size;
    (void)data;
    // The first object is the main program: each of its load segments that is neither written
    // nor run, but the page of the program headers, which this very walk reads.
    base = info->dlpi_addr;
    for (int i = 0; i < info->dlpi_phnum && ranges < kMaxRanges; ++i) {
        const ElfW(Phdr) *ph = &info->dlpi_phdr[i];
        if (ph->p_type != PT_LOAD || (ph->p_flags & (PF_X | PF_W)))
            continue;
        const uintptr_t start = info->dlpi_addr + ph->p_vaddr;
        uintptr_t from = (start + 4095) & ~(uintptr_t)4095;
        if (ph->p_offset == 0)
            from += 4096;
        const uintptr_t to = (start + ph->p_memsz) & ~(uintptr_t)4095;
        if (to <= from)
            continue;
        void *bits = mmap(NULL, (to - from) / kPiece / 8 + 1, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (bits == MAP_FAILED)
            continue;
        lo[ranges] = from;
        hi[ranges] = to;
        seen[ranges] = bits;
        ++ranges;
    }
    return 1;
}

__attribute__((constructor)) static void start(void)
{
    const char *path = getenv("READER_TOUCH_LOG");
    if (!path)
        return;
    unsetenv("LD_PRELOAD"); // not into the app's children
    logFd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (logFd < 0)
        return;
    dl_iterate_phdr(findSegments, NULL);
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;
    sa.sa_sigaction = onFault;
    sigaction(SIGSEGV, &sa, NULL);
    sa.sa_sigaction = onTrap;
    sigaction(SIGTRAP, &sa, NULL);
    for (int r = 0; r < ranges; ++r)
        mprotect((void *)lo[r], hi[r] - lo[r], PROT_NONE);
}
