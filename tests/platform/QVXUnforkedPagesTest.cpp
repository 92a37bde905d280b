// Pages kept out of a fork's copy: the parent writes them after a fork without a page fault (the same
// write to pages a fork copied faults on each), the child finds them zeroed, and where the system
// refuses the advice the pages still serve, zeroed and written, and the refusal is counted.

#include "framework/platform/QVXUnforkedObject.h"
#include "framework/platform/QVXUnforkedPages.h"
#include "tests/support/QVXPageFaults.h"
#include "tests/support/QVXSanitizers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr size_t numPages = 16;
const auto pageSize = (size_t) ::sysconf (_SC_PAGESIZE);

struct Counted
{
    Counted() { ++made; values.fill (0.5f); }
    ~Counted() { ++destroyed; }
    alignas (64) std::array<float, 2000> values {};
    static inline int made = 0, destroyed = 0;
};

/** Writes one byte in each page and returns the page faults that took. The count is read once
    before: after a fork the stack's pages are copied on their first write too, and the reading's own
    frame must not fault inside the count. */
long faultsWritingEachPage (unsigned char* memory, size_t bytes, unsigned char value)
{
    qvxPageFaultsOfThisThread();
    const auto before = qvxPageFaultsOfThisThread();
    for (size_t offset = 0; offset < bytes; offset += pageSize)
        memory[offset] = value;
    return qvxPageFaultsOfThisThread() - before;
}

/** ThreadSanitizer writes a shadow of each location along with it, whose pages fault as well
    (measured: 17 where the pages took none, 33 where they took 16): there no count is the program's. */
void expectFaults (long counted, long expected, const char* what)
{
    if (! QVX_THREAD_SANITIZER)
    {
        EXPECT_EQ (counted, expected) << what;
    }
}

/** As expectFaults, for pages a fork copied: one fault each at least (another page of the thread's,
    written for the first time since the fork, may add one). */
void expectAFaultEach (long counted, long pages, const char* what)
{
    if (! QVX_THREAD_SANITIZER)
    {
        EXPECT_GE (counted, pages) << what;
    }
}

/** Forks a child that exits 0 when every byte it finds in memory is zero, 1 when one is not; then the
    parent writes each page and returns the page faults that took. childStatus gets the child's. */
long faultsWritingEachPageAfterAFork (unsigned char* memory, size_t bytes, int& childStatus)
{
    const auto child = ::fork();
    if (child == 0)
    {
        for (size_t i = 0; i < bytes; ++i)
            if (memory[i] != 0)
                ::_exit (1);
        ::_exit (0);
    }
    EXPECT_GT (child, 0) << "no child could be forked";

    const auto faults = faultsWritingEachPage (memory, bytes, 2);
    childStatus = -1;
    if (child > 0)
        ::waitpid (child, &childStatus, 0);
    return faults;
}

/** Runs work on a thread of its own on which the system refuses madvise with either advice that keeps
    pages out of a fork's copy (EINVAL, as a kernel without them answers): a seccomp filter, which
    holds for that thread only. False when the filter could not be installed. */
template <typename Work>
bool onAThreadRefusingTheAdvice (Work&& work)
{
    bool installed = false;
    std::thread thread ([&]
    {
        sock_filter code[] {
            BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, nr)),
            BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, SYS_madvise, 0, 4),
            BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, args) + 2 * sizeof (__u64)),   // the advice
            BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, MADV_WIPEONFORK, 1, 0),
            BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, MADV_DONTFORK, 0, 1),
            BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EINVAL & SECCOMP_RET_DATA)),
            BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW)
        };
        const sock_fprog program { (unsigned short) std::size (code), code };

        installed = ::prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
                    && ::prctl (PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
        if (installed)
            work();
    });
    thread.join();
    return installed;
}
} // namespace

TEST (QVXUnforkedPagesTest, TheParentWritesThemWithoutAFaultAfterAForkAndTheChildFindsThemZeroed)
{
    const auto bytes = numPages * pageSize;
    EXPECT_EQ (QVXUnforkedPages (bytes - pageSize / 2).getSize(), bytes) << "not rounded up to whole pages";
    QVXUnforkedPages pages (bytes);
    ASSERT_EQ (pages.getSize(), bytes);
    ASSERT_EQ ((size_t) pages.get() % pageSize, 0u);
    ASSERT_TRUE (pages.isKeptOutOfForks());

    // Written before anything here reads them: a read may take the page in as well.
    auto* memory = pages.as<unsigned char>();
    expectFaults (faultsWritingEachPage (memory, bytes, 0), 0, "a page was not written where the pages were made");
    for (size_t i = 0; i < bytes; ++i)
        ASSERT_EQ (memory[i], 0) << "at " << i;

    // The same memory as a plain private mapping, written before the fork: the writes after it fault,
    // so a write without a fault says something.
    auto* plain = static_cast<unsigned char*> (::mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE (plain, MAP_FAILED);
    std::memset (plain, 0, bytes);

    int childStatus = -1;
    expectFaults (faultsWritingEachPageAfterAFork (memory, bytes, childStatus), 0, "the pages kept out of the fork");
    // Zeroed (MADV_WIPEONFORK), or not mapped where the system has only MADV_DONTFORK: what the parent
    // wrote never reaches the child.
    EXPECT_TRUE ((WIFEXITED (childStatus) && WEXITSTATUS (childStatus) == 0) || (WIFSIGNALED (childStatus) && WTERMSIG (childStatus) == SIGSEGV))
        << "the child found what the parent wrote: " << childStatus;
    expectAFaultEach (faultsWritingEachPageAfterAFork (plain, bytes, childStatus), (long) numPages, "the plain mapping's pages");
    ::munmap (plain, bytes);

    // Moved, the pages go with the new owner.
    QVXUnforkedPages moved (std::move (pages));
    EXPECT_EQ (pages.get(), nullptr);
    EXPECT_EQ (moved.as<unsigned char>(), memory);
    EXPECT_EQ (memory[pageSize], 2);
}

TEST (QVXUnforkedPagesTest, AnObjectInThemIsMadeAndDestroyedWithItsHolder)
{
    {
        QVXUnforkedObject<Counted> object;
        EXPECT_EQ (Counted::made, 1);
        EXPECT_EQ ((size_t) &*object % pageSize, 0u);
        EXPECT_EQ (object->values.back(), 0.5f);

        int childStatus = -1;
        auto* bytes = reinterpret_cast<unsigned char*> (object->values.data());
        std::memset (bytes, 0, sizeof (object->values));
        expectFaults (faultsWritingEachPageAfterAFork (bytes, sizeof (object->values) / pageSize * pageSize, childStatus), 0,
                      "the object's pages");
    }
    EXPECT_EQ (Counted::destroyed, 1);
}

TEST (QVXUnforkedPagesTest, WhereTheSystemRefusesTheAdviceThePagesStillServeAndTheRefusalIsCounted)
{
    const auto bytes = numPages * pageSize;
    const auto refusedBefore = QVXUnforkedPages::getNumRefused();
    bool keptOut = true, zeroed = false;
    long faultsWriting = -1;

    const auto installed = onAThreadRefusingTheAdvice ([&]
    {
        QVXUnforkedPages pages (bytes);
        keptOut = pages.isKeptOutOfForks();
        auto* memory = pages.as<unsigned char>();
        faultsWriting = memory != nullptr ? faultsWritingEachPage (memory, bytes, 0) : -1;
        zeroed = memory != nullptr && std::all_of (memory, memory + bytes, [] (unsigned char b) { return b == 0; });
    });
    if (! installed)
        GTEST_SKIP() << "no seccomp filter could be installed here (" << std::strerror (errno) << "): the refusal cannot be made";

    EXPECT_FALSE (keptOut);
    EXPECT_TRUE (zeroed);
    expectFaults (faultsWriting, 0, "a page was not written where the pages were made");
    EXPECT_EQ (QVXUnforkedPages::getNumRefused(), refusedBefore + 1);
    EXPECT_EQ (QVXUnforkedPages::getLastRefusalError(), EINVAL);

    // Elsewhere the advice is taken again.
    EXPECT_TRUE (QVXUnforkedPages (bytes).isKeptOutOfForks());
}
