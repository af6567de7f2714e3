/*
 * Checks which processor builds are found in an executable's header. Small helpers assemble
 * headers word by word in either byte order, and a table pairs each one with the set of slices
 * expected from it. Each row goes through the call that takes bytes and then through the call that
 * takes a path, on a file holding the same bytes, so both must agree.
 */
#include "Diagnostics/MachOArchitecture.h"

#include "FixtureTree.h"

#include <QtTest>

using namespace sprylo;
using MachOArchitecture::Slice;

namespace {

QByteArray bigEndian(uint32_t word)
{
    const char bytes[] = {char(word >> 24), char(word >> 16), char(word >> 8), char(word)};
    return QByteArray(bytes, 4);
}

QByteArray littleEndian(uint32_t word)
{
    const char bytes[] = {char(word), char(word >> 8), char(word >> 16), char(word >> 24)};
    return QByteArray(bytes, 4);
}

constexpr uint32_t arm64 = 0x0100000C;
constexpr uint32_t x86_64 = 0x01000007;
constexpr uint32_t ppc = 0x00000012;

// A universal header naming `types`, each entry padded to its stride.
QByteArray fat(const QList<uint32_t>& types, bool is64Bit, std::optional<uint32_t> declared = std::nullopt)
{
    // `declared` replaces the true entry count, so a header can promise more entries than follow
    // it.
    QByteArray bytes = bigEndian(is64Bit ? 0xCAFEBABF : 0xCAFEBABE) + bigEndian(declared.value_or(uint32_t(types.size())));
    // The stride is 4 + 4 + 12 = 20 bytes, or 4 + 4 + 24 = 32 in the 64-bit form.
    for (uint32_t type : types)
        bytes += bigEndian(type) + bigEndian(3) + QByteArray(is64Bit ? 24 : 12, '\0');
    return bytes;
}

QByteArray thin(uint32_t type)
{
    return littleEndian(0xFEEDFACF) + littleEndian(type) + QByteArray(24, '\0');
}

} // namespace

class TestMachOArchitecture : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void slices_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSet<Slice>>("slices");
        QTest::newRow("universal, both") << fat({x86_64, arm64}, false) << QSet<Slice> {Slice::x86_64, Slice::arm64};
        // A type without a slice of its own, ppc here, is passed over and does not end the search.
        QTest::newRow("universal 64-bit form") << fat({ppc, arm64}, true) << QSet<Slice> {Slice::arm64};
        QTest::newRow("no entries") << fat({}, false) << QSet<Slice> {};
        // The ppc entries yield nothing but still use up the 16 that are looked at.
        QList<uint32_t> many(16, ppc);
        many << arm64; // the 17th entry is never read
        QTest::newRow("only the first 16 entries") << fat(many, false, 40) << QSet<Slice> {};
        QTest::newRow("declared more than there are") << fat({x86_64}, false, 3) << QSet<Slice> {Slice::x86_64};
        QTest::newRow("thin arm64") << thin(arm64) << QSet<Slice> {Slice::arm64};
        // Magic and type, eight bytes together, are enough for a thin file.
        QTest::newRow("thin big-endian") << bigEndian(0xFEEDFACF) + bigEndian(x86_64) << QSet<Slice> {Slice::x86_64};
        QTest::newRow("thin 32-bit i386") << littleEndian(0xFEEDFACE) + littleEndian(7) << QSet<Slice> {};
        // One byte too short to hold both magic and type.
        QTest::newRow("seven bytes") << QByteArray(7, '\xCA') << QSet<Slice> {};
        QTest::newRow("a script") << QByteArray("#!/bin/sh\necho hi\n") << QSet<Slice> {};
    }
    void slices()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSet<Slice>, slices);
        QCOMPARE(MachOArchitecture::slices(bytes), slices);
        test::FixtureTree tree;
        QCOMPARE(MachOArchitecture::slices(tree.write("exe", bytes)), slices);
    }

    void unreadableFile()
    {
        test::FixtureTree tree;
        QVERIFY(MachOArchitecture::slices(tree.path("missing")).isEmpty());
        QVERIFY(MachOArchitecture::slices(tree.mkdir("folder")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestMachOArchitecture)
#include "tst_MachOArchitecture.moc"
