/*
 * Checks the stored list of launch items that were turned off: recording, reading back and
 * forgetting. Each test starts from an empty settings file, changes the list through `record` and
 * `forget`, then looks at it both through `all` and as the raw value under its key. The raw view
 * matters because damaged data must survive changes that `all` does not show.
 */
#include "Diagnostics/TurnedOffBySprylo.h"

#include "Core/Settings.h"
#include "TestSettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

using namespace sprylo;

namespace {

LaunchItem unit(const QString& label)
{
    LaunchItem i;
    i.label = label;
    i.plistPath = "/home/u/.config/systemd/user/" + label;
    return i;
}

QStringList labels(const QList<TurnedOffItem>& items)
{
    QStringList out;
    for (const TurnedOffItem& i : items)
        out << i.label;
    return out;
}

// Zero point of the stored dates, so an item recorded at this moment is saved with the number 0.
const QDateTime year2001(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);

} // namespace

class TestTurnedOffBySprylo : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    int m_count = 0;
    // The counter gives each call a file of its own (s1.ini, s2.ini and so on), so no test or data
    // row sees what another one stored.
    std::unique_ptr<Settings> fresh() { return test::iniSettings(m_dir.filePath(QString("s%1.ini").arg(++m_count))); }

private Q_SLOTS:
    // A label is kept once, whether it repeats within one call or comes again in a later one. Of
    // the four units passed in here, two are stored.
    void recordsOncePerLabel()
    {
        auto settings = fresh();
        QVERIFY(TurnedOffBySprylo::all(*settings).isEmpty());
        TurnedOffBySprylo::record({unit("a.service"), unit("a.service"), unit("b.timer")}, *settings, year2001);
        TurnedOffBySprylo::record({unit("a.service")}, *settings, year2001.addDays(1));
        const QList<TurnedOffItem> all = TurnedOffBySprylo::all(*settings);
        QCOMPARE(labels(all), (QStringList {"a.service", "b.timer"}));
        QCOMPARE(all.first().date, year2001); // the first record keeps its date
        QCOMPARE(all.first().name, QString("a.service"));
        QCOMPARE(all.first().plistPath, QString("/home/u/.config/systemd/user/a.service"));
        // Stored as JSON bytes; the date in seconds since 2001.
        const QJsonArray stored = QJsonDocument::fromJson(settings->value(SettingKey::turnedOffBySprylo).toByteArray()).array();
        QCOMPARE(stored.at(0)["date"].toDouble(), 0.0);

        // Forgetting a label that is not in the list changes nothing.
        TurnedOffBySprylo::forget("zzz", *settings);
        QCOMPARE(labels(TurnedOffBySprylo::all(*settings)), (QStringList {"a.service", "b.timer"}));
        TurnedOffBySprylo::forget("a.service", *settings);
        TurnedOffBySprylo::forget("b.timer", *settings);
        QVERIFY(!settings->contains(SettingKey::turnedOffBySprylo)); // never an empty list
        // Recording nothing must not create the key either.
        TurnedOffBySprylo::record({}, *settings, year2001);
        QVERIFY(!settings->contains(SettingKey::turnedOffBySprylo));
    }

    // One record this version cannot read must not wipe the others: it is
    // kept in its place, and the readable ones are read and changed.
    void unreadableRecordIsKept()
    {
        auto settings = fresh();
        // The middle record has no `plistPath`, which makes it unreadable.
        settings->setValue(SettingKey::turnedOffBySprylo,
                           QByteArray(R"([{"label":"a.service","name":"A","plistPath":"/a","date":1},)"
                                      R"({"label":"odd","name":"no path","date":2},)"
                                      R"({"label":"b.timer","name":"B","plistPath":"/b","date":3}])"));
        QCOMPARE(labels(TurnedOffBySprylo::all(*settings)), (QStringList {"a.service", "b.timer"}));
        TurnedOffBySprylo::record({unit("c.service")}, *settings, year2001);
        TurnedOffBySprylo::forget("a.service", *settings);
        const QJsonArray stored = QJsonDocument::fromJson(settings->value(SettingKey::turnedOffBySprylo).toByteArray()).array();
        // Of a, odd, b and c only a was forgotten. The odd record moves up to index 0 and still
        // stands ahead of b, although `all` leaves it out.
        QCOMPARE(stored.size(), 3);
        QCOMPARE(stored.at(0)["label"].toString(), QString("odd"));
        QCOMPARE(labels(TurnedOffBySprylo::all(*settings)), (QStringList {"b.timer", "c.service"}));
    }

    // A value that is no list at all reads as empty and is set aside, not
    // overwritten, before the first write.
    void unreadableValueIsSetAside_data()
    {
        QTest::addColumn<QVariant>("value");
        // As JSON this text would be an empty list; it is the stored type, a string and not bytes,
        // that makes it unreadable.
        QTest::newRow("text instead of bytes") << QVariant(QString("[]"));
        QTest::newRow("not JSON") << QVariant(QByteArray("{{{"));
    }
    void unreadableValueIsSetAside()
    {
        QFETCH(QVariant, value);
        auto settings = fresh();
        settings->setValue(SettingKey::turnedOffBySprylo, value);
        QVERIFY(TurnedOffBySprylo::all(*settings).isEmpty());
        TurnedOffBySprylo::record({unit("a.service")}, *settings, year2001);
        QCOMPARE(labels(TurnedOffBySprylo::all(*settings)), QStringList {"a.service"});
        // The old value is kept unchanged as an element of a list under a second key, while the
        // main key now holds the new record.
        QCOMPARE(settings->value(SettingKey::turnedOffBySpryloUnreadable).toList(), QVariantList {value});
    }
};

QTEST_GUILESS_MAIN(TestTurnedOffBySprylo)
#include "tst_TurnedOffBySprylo.moc"
