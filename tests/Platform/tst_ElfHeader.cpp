/*
 * Writes small ELF headers and a made-up binfmt_misc folder to disk, then checks what the readers
 * take from them. The header tests run from a data table: a row states whether the bytes are
 * accepted, and the machine, word size and runnable state matter just for accepted ones. The
 * translator test links the two readers, since the machine a registration matches is expected to
 * be one of the ElfHeader machine constants.
 */
#include "Platform/BinaryTranslators.h"
#include "Platform/ElfHeader.h"

#include "ElfFixture.h"
#include "FixtureTree.h"

#include <QtTest>

#include <sys/stat.h>

using namespace sprylo;
using test::elfHeader;

// ELF headers of the processors Linux desktops run on, and the translators
// the kernel's binfmt_misc has registered for them.
class TestElfHeader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void headers_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("machine");
        QTest::addColumn<bool>("is64Bit");
        QTest::addColumn<bool>("runnable");
        QTest::newRow("x86-64") << elfHeader(62) << true << 62 << true << true;
        QTest::newRow("ARM64") << elfHeader(183) << true << 183 << true << true;
        QTest::newRow("32-bit x86 program") << elfHeader(3, false, true, 2) << true << 3 << false << true;
        QTest::newRow("32-bit ARM") << elfHeader(40, false) << true << 40 << false << true;
        // Here the machine number is stored high byte first, so a reader that ignored the byte
        // order mark would see 0x1600 instead of 22.
        QTest::newRow("big-endian s390x") << elfHeader(22, true, false) << true << 22 << true << true;
        // A relocatable object has a valid header but cannot be started, so being valid and being
        // runnable are separate answers.
        QTest::newRow("RISC-V object file") << elfHeader(243, true, true, 1) << true << 243 << true << false;
        QTest::newRow("short: 7 bytes") << elfHeader(62).left(7) << false << 0 << false << false;
        // A 64-bit ELF header takes 64 bytes. Forty bytes already contain the machine number, yet
        // the header is refused because it is incomplete.
        QTest::newRow("truncated 64-bit header") << elfHeader(62).left(40) << false << 0 << false << false;
        QByteArray badClass = elfHeader(62);
        // Byte 4 of an ELF file is its class, where 1 means 32-bit and 2 means 64-bit. Any other
        // value leaves the layout of the rest unknown.
        badClass[4] = 7;
        QTest::newRow("unknown class") << badClass << false << 0 << false << false;
        QByteArray badVersion = elfHeader(62);
        // Byte 6 is the ELF identification version, and 1 is its one valid value.
        badVersion[6] = 0;
        QTest::newRow("damaged version") << badVersion << false << 0 << false << false;
        QTest::newRow("no machine") << elfHeader(0) << false << 0 << false << false;
        // Padded to 64 bytes, as is the Mach-O row, so that the refusal comes from the leading
        // bytes and not from a short file.
        QTest::newRow("script") << QByteArray("#!/bin/sh\nexec /opt/app/bin/app \"$@\"\n").leftJustified(64, ' ') << false << 0
                                << false << false;
        QTest::newRow("Mach-O") << QByteArray::fromHex("cffaedfe0c000001").leftJustified(64, '\0') << false << 0 << false << false;
    }
    void headers()
    {
        QFETCH(QByteArray, head);
        QFETCH(bool, valid);
        QFETCH(int, machine);
        QFETCH(bool, is64Bit);
        QFETCH(bool, runnable);
        test::FixtureTree tree;
        const auto header = ElfHeader::read(tree.write("program", head));
        QCOMPARE(header.has_value(), valid);
        // A refused header holds no value, so reading its fields below would be undefined.
        if (!valid)
            return;
        QCOMPARE(int(header->machine), machine);
        QCOMPARE(header->is64Bit, is64Bit);
        QCOMPARE(header->isRunnable(), runnable);
    }

    void unreadableFilesAreNoHeader()
    {
        test::FixtureTree tree;
        QVERIFY(!ElfHeader::read(tree.path("missing")));
        QVERIFY(!ElfHeader::read(tree.mkdir("folder")));
        const QString fifo = tree.path("fifo");
        // Opening a FIFO for reading normally blocks until a writer appears, and no writer comes
        // here. A reader that opened it that way would hang the test instead of failing it.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(!ElfHeader::read(fifo)); // returns at once, never waits for a writer
    }

    // Registrations as Debian's qemu-user-static, FEX-Emu, Box64 and Wine
    // write them; an off one and a turned-off binfmt_misc.
    void registeredTranslators()
    {
        test::FixtureTree tree;
        const QString place = QStringLiteral("proc/sys/fs/binfmt_misc/");
        tree.write(place + "status", "enabled\n");
        // The status and register files lie beside the registrations but are controls of
        // binfmt_misc itself. The count of six below holds just if both are passed over.
        tree.write(place + "register", "");
        // The last two bytes of the magic are the machine field of the ELF header: 3e00 read low
        // byte first is 0x3e, or 62, the x86-64 number used in the table above.
        tree.write(place + "qemu-x86_64",
                   "enabled\ninterpreter /usr/libexec/qemu-binfmt/x86_64-binfmt-P\nflags: POCF\noffset 0\n"
                   "magic 7f454c4602010100000000000000000002003e00\nmask fffffffffffefe00fffffffffffffffffeffffff\n");
        tree.write(place + "FEX-x86",
                   "enabled\ninterpreter /usr/bin/FEXInterpreter\nflags: POCF\noffset 0\n"
                   "magic 7f454c4601010100000000000000000002000300\nmask fffffffffffefe00fffffffffffffffffeffffff\n");
        tree.write(place + "box64",
                   "disabled\ninterpreter /usr/local/bin/box64\nflags: \noffset 0\n"
                   "magic 7f454c4602010100000000000000000002003e00\nmask fffffffffffefe00fffffffffffffffffeffffff\n");
        tree.write(place + "qemu-s390x",
                   "enabled\ninterpreter /usr/bin/qemu-s390x\nflags: OCF\noffset 0\n"
                   "magic 7f454c4602020100000000000000000000020016\nmask ffffffffffffff00fffffffffffffffffffeffff\n");
        tree.write(place + "wine", "enabled\ninterpreter /usr/bin/wine\nflags: \nextension .exe\n");
        tree.write(place + "loose-machine",
                   "enabled\ninterpreter /usr/bin/any\nflags: \noffset 0\n"
                   "magic 7f454c4602010100000000000000000002003e00\nmask fffffffffffefe00fffffffffffffffffeff0000\n");

        const QList<BinaryTranslator> found = BinaryTranslators::read(SystemRoots::under(tree.root()));
        QHash<QString, BinaryTranslator> byName;
        for (const BinaryTranslator& t : found)
            byName.insert(t.registration, t);
        // Checked before the lookups, because operator[] on this hash would insert a default entry
        // for a missing name. The disabled box64 entry counts too: a registration that is off is
        // still listed, with enabled false.
        QCOMPARE(byName.size(), 6);
        QCOMPARE(byName["qemu-x86_64"].machine, std::optional<uint16_t>(ElfHeader::machineX86_64));
        QCOMPARE(byName["qemu-x86_64"].displayName(), QString("QEMU"));
        QVERIFY(byName["qemu-x86_64"].enabled);
        QCOMPARE(byName["FEX-x86"].machine, std::optional<uint16_t>(ElfHeader::machineX86));
        QCOMPARE(byName["FEX-x86"].displayName(), QString("FEX-Emu"));
        QVERIFY(!byName["box64"].enabled);
        QCOMPARE(byName["box64"].displayName(), QString("Box64"));
        QCOMPARE(byName["qemu-s390x"].machine, std::optional<uint16_t>(ElfHeader::machineS390)); // big-endian magic
        QVERIFY(!byName["wine"].machine);                                                        // by extension: no processor
        // The magic is the same as for qemu-x86_64, but the mask ends in 0000, so the kernel would
        // not compare the machine bytes and no single processor can be named.
        QVERIFY(!byName["loose-machine"].machine); // the mask leaves the machine open

        // The global switch outranks the single entries: those still marked enabled are no longer
        // reported.
        tree.write(place + "status", "disabled\n");
        QVERIFY(BinaryTranslators::read(SystemRoots::under(tree.root())).isEmpty());
        test::FixtureTree empty;
        QVERIFY(BinaryTranslators::read(SystemRoots::under(empty.root())).isEmpty()); // not mounted
    }
};

QTEST_GUILESS_MAIN(TestElfHeader)
#include "tst_ElfHeader.moc"
