/*
 * Checks the table that ties Linux application ids to bundle identifiers. Data rows pair one
 * bundle with several Linux ids, and a shared test body looks each pair up in both directions. A
 * second test covers ids and bundles without a partner, then walks the raw table itself for
 * repeated ids.
 */
#include "Platform/BundleAliases.h"

#include <QtTest>

using namespace sprylo;

class TestBundleAliases : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The identifiers the browser catalogue and the one-click fix's sets
    // name, with the Linux builds each must be recognised by.
    void namedIdentifiers_data()
    {
        QTest::addColumn<QString>("bundle");
        QTest::addColumn<QStringList>("linux");
        // The bundle doubles as the row's name, so a failure tells which application's ids broke.
        auto row = [](const char* bundle, QStringList ids) { QTest::newRow(bundle) << QString::fromLatin1(bundle) << ids; };
        row("com.google.Chrome", {QStringLiteral("google-chrome"), QStringLiteral("com.google.Chrome")});
        row("com.microsoft.edgemac", {QStringLiteral("microsoft-edge"), QStringLiteral("com.microsoft.Edge")});
        row("com.brave.Browser",
            {QStringLiteral("brave-browser"), QStringLiteral("com.brave.Browser"), QStringLiteral("brave_brave")});
        row("com.vivaldi.Vivaldi", {QStringLiteral("vivaldi-stable"), QStringLiteral("com.vivaldi.Vivaldi")});
        row("org.chromium.Chromium",
            {QStringLiteral("chromium"), QStringLiteral("org.chromium.Chromium"), QStringLiteral("chromium_chromium")});
        row("org.mozilla.firefox",
            {QStringLiteral("firefox"), QStringLiteral("firefox-esr"), QStringLiteral("org.mozilla.firefox"),
             QStringLiteral("firefox_firefox")});
        // The bundle and its second Linux id differ only in the case of one letter. As ids are
        // compared exactly, com.spotify.Client would come back unchanged without an entry of its
        // own, and the row would fail.
        row("com.spotify.client",
            {QStringLiteral("spotify"), QStringLiteral("com.spotify.Client"), QStringLiteral("spotify_spotify")});
        row("org.videolan.vlc", {QStringLiteral("vlc"), QStringLiteral("org.videolan.VLC"), QStringLiteral("vlc_vlc")});
        row("us.zoom.xos", {QStringLiteral("Zoom"), QStringLiteral("us.zoom.Zoom"), QStringLiteral("zoom-client_zoom-client")});
        row("com.microsoft.teams", {QStringLiteral("teams")});
        row("com.hnc.Discord",
            {QStringLiteral("discord"), QStringLiteral("com.discordapp.Discord"), QStringLiteral("discord_discord")});
        row("com.tinyspeck.slackmacgap",
            {QStringLiteral("slack"), QStringLiteral("com.slack.Slack"), QStringLiteral("slack_slack")});
        // The id is the same on both sides, and an unknown id is returned as it is, so only the
        // linuxIds() check proves that the table lists this one.
        row("com.meridelkasto.sprylo", {QStringLiteral("com.meridelkasto.sprylo")});
    }
    void namedIdentifiers()
    {
        QFETCH(QString, bundle);
        QFETCH(QStringList, linux);
        for (const QString& id : linux) {
            QCOMPARE(BundleAliases::bundleIdentifier(id), bundle);
            // Membership, not equality: the table may hold more ids for a bundle than the row
            // names.
            QVERIFY2(BundleAliases::linuxIds(bundle).contains(id), qPrintable(id));
        }
    }

    void unknownIdsAreTheirOwn()
    {
        QCOMPARE(BundleAliases::bundleIdentifier(QStringLiteral("org.gnome.TextEditor")), QStringLiteral("org.gnome.TextEditor"));
        // Ids are compared exactly: another letter case is another application.
        QCOMPARE(BundleAliases::bundleIdentifier(QStringLiteral("Firefox")), QStringLiteral("Firefox"));
        QCOMPARE(BundleAliases::bundleIdentifier(QStringLiteral("org.telegram.desktop")), QStringLiteral("org.telegram.desktop"));
        // A file manager quits like any other application.
        QCOMPARE(BundleAliases::bundleIdentifier(QStringLiteral("org.gnome.Nautilus")), QStringLiteral("org.gnome.Nautilus"));
        // The reverse lookup has no such fallback: a bundle without Linux ids gives an empty list,
        // not itself.
        QVERIFY(BundleAliases::linuxIds(QStringLiteral("com.apple.Safari")).isEmpty());
        // Every Linux id appears once, so no id stands for two applications.
        QSet<QString> seen;
        // A lookup returns a single bundle, so a second entry for the same id could stay hidden
        // from the rows above.
        for (const auto& alias : BundleAliases::table()) {
            const QString id = QString::fromLatin1(alias.linuxId);
            QVERIFY2(!seen.contains(id), alias.linuxId);
            seen.insert(id);
        }
    }
};

QTEST_GUILESS_MAIN(TestBundleAliases)
#include "tst_BundleAliases.moc"
