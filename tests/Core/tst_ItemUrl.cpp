#include "Core/ItemUrl.h"
#include "Platform/FileNames.h"

#include <QtTest>

using namespace sprylo;

class TestItemUrl : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // However it is made (from the URL a listing would give, from the path's
    // bytes, or from the folder and name listed), an item's key is one key,
    // and it gives back the URL, bytes and text of that path.
    void oneKeyHoweverMade_data()
    {
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("a cache entry") << QByteArray("/home/ana/.cache/pip/http") << QByteArray("a1b2");
        QTest::newRow("an entry of the root") << QByteArray("/") << QByteArray("swapfile");
        QTest::newRow("a name that is not UTF-8") << QByteArray("/home/ana/.cache") << QByteArray("caf\xe9.log");
        QTest::newRow("a folder that is not UTF-8") << QByteArray("/home/ana/\xff\xfe") << QByteArray("x");
        QTest::newRow("URL signs in the name") << QByteArray("/home/ana") << QByteArray("50% #1?.txt");
        QTest::newRow("a space and a letter beyond ASCII") << QByteArray("/home/ana/Téléchargements") << QByteArray("a b");
    }
    void oneKeyHoweverMade()
    {
        QFETCH(QByteArray, folder);
        QFETCH(QByteArray, name);
        const QByteArray path = folder == "/" ? "/" + name : folder + "/" + name;
        const QUrl url = FileNames::url(path);

        const ItemUrl listed = ItemUrl::inFolder(folder, name);
        const ItemUrl fromBytes = ItemUrl::fromNativePath(path);
        const ItemUrl fromUrl(url);
        QCOMPARE(fromBytes, listed);
        QCOMPARE(fromUrl, listed);
        QCOMPARE(qHash(fromUrl), qHash(listed));
        QVERIFY(listed == url);

        QCOMPARE(listed.url(), url);
        QCOMPARE(listed.nativePath(), path);
        QCOMPARE(fromUrl.nativePath(), path);
        QCOMPARE(listed.toLocalFile(), url.toLocalFile());
        QCOMPARE(listed.name(), name);
        QVERIFY(listed.isLocalFile());
        // The key keeps the listing's bytes, not a copy of them.
        QCOMPARE(listed.name().constData(), name.constData());
        QCOMPARE(listed.folder().constData(), folder.constData());
    }

    void otherPlacesAreOtherKeys()
    {
        const ItemUrl a = ItemUrl::fromNativePath("/home/ana/.cache/a");
        QVERIFY(!(a == ItemUrl::fromNativePath("/home/ana/.cache/b")));
        QVERIFY(!(a == ItemUrl::fromNativePath("/home/ana/.config/a")));
        QVERIFY(!(a == ItemUrl::fromNativePath("/home/ana/.cache/a/b")));
        QVERIFY(!(a == ItemUrl::fromNativePath("/home/ana/.cache/A")));
        QVERIFY(!(a == ItemUrl()));
        QVERIFY(ItemUrl() == ItemUrl(QUrl()));
        QVERIFY(!ItemUrl().isValid());
        // A URL of another kind is kept whole, and is no local path.
        const QUrl web(QStringLiteral("https://example.org/a?b#c"));
        const ItemUrl other(web);
        QCOMPARE(other.url(), web);
        QVERIFY(!other.isLocalFile());
        QVERIFY(other.nativePath().isEmpty());
        QVERIFY(!(other == ItemUrl::fromNativePath("/a")));
    }

    // A role gives the key; a view or a test reading it as a URL gets the URL.
    void asAValueOfARole()
    {
        const ItemUrl key = ItemUrl::fromNativePath("/home/ana/.cache/x");
        const QVariant value = key.toVariant();
        QCOMPARE(ItemUrl::of(value), key);
        QCOMPARE(value.toUrl(), key.url());
        QCOMPARE(ItemUrl::of(QVariant(key.url())), key);
        QVERIFY(!ItemUrl::of(QVariant()).isValid());
        QVERIFY(!ItemUrl().toVariant().isValid());
    }
};

QTEST_GUILESS_MAIN(TestItemUrl)
#include "tst_ItemUrl.moc"
