#include "Core/VolumeCapacity.h"

#include "TestHome.h"

#include <QJsonDocument>
#include <QtTest>

using namespace sprylo;

class TestVolumeCapacity : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fromStatvfs()
    {
        // 1000 blocks of 4 KiB, 300 free of which 250 available to the user:
        // root's reserve of 50 is counted neither as total nor as available.
        const auto v = VolumeCapacity::fromStatvfs(1000, 300, 250, 4096);
        QVERIFY(v.has_value());
        QCOMPARE(v->totalBytes, uint64_t(950 * 4096));
        QCOMPARE(v->availableBytes, uint64_t(250 * 4096));
        QVERIFY(!VolumeCapacity::fromStatvfs(0, 0, 0, 4096).has_value());
        QVERIFY(!VolumeCapacity::fromStatvfs(10, 10, 0, 0).has_value());
    }

    void homeFileSystem()
    {
        test::TestHome home;
        const auto v = VolumeCapacity::startupVolume();
        QVERIFY(v.has_value());
        QVERIFY(v->totalBytes > 0);
        QVERIFY(!VolumeCapacity::forPath(home.path() + QStringLiteral("/missing/folder")).has_value());
    }

    void json()
    {
        const VolumeCapacity v {500000000000, 12345};
        QCOMPARE(VolumeCapacity::fromJson(v.toJson()), v);
        const auto parse = [](const char* text) { return VolumeCapacity::fromJson(QJsonDocument::fromJson(text).object()); };
        QVERIFY(!parse(R"({"totalBytes": 1})"));
        QVERIFY(!parse(R"({"totalBytes": 1.5, "availableBytes": 1})"));
        QVERIFY(!parse(R"({"totalBytes": "1", "availableBytes": 1})"));
        QCOMPARE(parse(R"({"totalBytes": 10, "availableBytes": 4, "extra": true})"), (VolumeCapacity {10, 4}));
    }
};

QTEST_GUILESS_MAIN(TestVolumeCapacity)
#include "tst_VolumeCapacity.moc"
