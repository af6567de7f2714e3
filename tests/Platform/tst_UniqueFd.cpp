#include "Platform/UniqueFd.h"

#include <QtTest>

#include <cerrno>
#include <fcntl.h>

using namespace sprylo;

namespace {

bool isOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

} // namespace

class TestUniqueFd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One owner at a time: a descriptor is closed once, by whoever holds it
    // last, and never while another holder still uses it.
    void closesOnceByItsLastOwner()
    {
        int fd = -1;
        {
            UniqueFd first(::open("/dev/null", O_RDONLY | O_CLOEXEC));
            fd = first.get();
            QVERIFY(first);
            UniqueFd second(std::move(first));
            QVERIFY(!first);
            QCOMPARE(second.get(), fd);
            UniqueFd third;
            third = std::move(second);
            second = std::move(third); // handed back and forth, still open
            QVERIFY(isOpen(fd));
        }
        QVERIFY(!isOpen(fd));

        UniqueFd given(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        const int released = given.release();
        given.reset();
        QVERIFY(isOpen(released)); // released: no longer its to close
        QVERIFY(::close(released) == 0);
    }

    // An error path closes what it opened and still reports why it failed.
    void closingKeepsTheErrorToReport()
    {
        UniqueFd fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        const int held = fd.get();
        errno = ESTALE;
        fd.reset();
        QCOMPARE(errno, ESTALE);
        QVERIFY(!isOpen(held));

        UniqueFd written(::open("/dev/null", O_WRONLY | O_CLOEXEC));
        QVERIFY(written.close());
        QVERIFY(!written);
        QVERIFY(written.close()); // nothing left to close
    }
};

QTEST_GUILESS_MAIN(TestUniqueFd)
#include "tst_UniqueFd.moc"
