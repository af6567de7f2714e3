/*
 * Checks the reading of a single desktop file and the command line made from it. Text goes through
 * the parser, which gives an entry or nothing, and the entry then answers for strings, lists,
 * booleans and localized names. A table of broken texts must each be refused whole. A second table
 * pairs command templates and file lists with the exact arguments expected, so the quoting and the
 * percent codes are checked after the parser's own unescaping.
 */
#include "Platform/DesktopEntry.h"

#include <QtTest>

using namespace sprylo;

class TestDesktopEntry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keysEscapesAndLocales()
    {
        // The text mixes both kinds of line ending, a comment and blank lines, none of which may
        // end up in a group name or a value. Backslashes are doubled for C++, so "\\s" here is \s
        // in the file.
        const QByteArray text = "# written by hand\r\n"
                                "\n"
                                "[Desktop Entry]\r\n"
                                "Type=Application\n"
                                "Name=Text Editor\n"
                                "Name[de]=Texteditor\n"
                                "Name[de_AT]=Texteditor (AT)\n"
                                "Name[sr@latin]=Uređivač\n"
                                "Name[sr_RS@latin]=Uređivač (RS)\n"
                                "Comment = \\sTabs\\tand\\nlines \\\\ back\\;slash\\q\n"
                                "Keywords=text;plain\\;rich;back\\\\;\n"
                                "MimeType=text/plain;\n"
                                "NoDisplay=true\n"
                                "Hidden=maybe\n"
                                "Icon=accessories-text-editor\n"
                                "Icon=org.gnome.TextEditor\n"
                                "\n"
                                "[Desktop Action new-window]\n"
                                "Name=New Window\n"
                                "Exec=gnome-text-editor --new-window\n";
        const auto e = DesktopEntry::parse(text);
        QVERIFY(e);
        // Groups come back in file order, which puts the main group first here.
        QCOMPARE(e->groups(), (QStringList {DesktopEntry::mainGroup, QStringLiteral("Desktop Action new-window")}));
        QVERIFY(e->isApplication());
        // Spaces around the equals sign are dropped, but the escaped \s survives as a real leading
        // space. Escapes that mean nothing in a plain string, here \; and \q, keep their
        // backslash.
        QCOMPARE(*e->string(QStringLiteral("Comment")), QStringLiteral(" Tabs\tand\nlines \\ back\\;slash\\q"));
        // The file holds text;plain\;rich;back\\; and the order of unescaping matters. In \; the
        // semicolon belongs to the item, while in \\; the backslash is the escaped character and
        // the semicolon still separates. The final separator adds no empty item.
        QCOMPARE(e->strings(QStringLiteral("Keywords")),
                 (QStringList {QStringLiteral("text"), QStringLiteral("plain;rich"), QStringLiteral("back\\")}));
        QCOMPARE(e->strings(QStringLiteral("MimeType")), QStringList {QStringLiteral("text/plain")});
        // A missing list key reads as an empty list, so callers need no separate check.
        QVERIFY(e->strings(QStringLiteral("Categories")).isEmpty());
        QVERIFY(e->noDisplay());
        QVERIFY(!e->hidden());                                                               // not a boolean: the default holds
        QCOMPARE(e->icon(), std::optional<QString>(QStringLiteral("org.gnome.TextEditor"))); // a repeated key keeps the last
        QCOMPARE(e->string(QStringLiteral("Name"), QStringLiteral("Desktop Action new-window")),
                 std::optional<QString>(QStringLiteral("New Window")));
        // The action group has an Exec key and the main group has none. A lookup without a group
        // must not borrow it.
        QVERIFY(!e->string(QStringLiteral("Exec")));

        // The encoding is ignored, and the lookup goes from the most specific key to the plain
        // one. "de_AT.UTF-8@euro" finds no key with that modifier and takes de_AT; "sr_BA@latin"
        // has no key for its country and takes sr@latin. "sr_RS" without a modifier must not take
        // a Latin text, so it ends at the untranslated name.
        const QList<QPair<QString, QString>> names {
            {QStringLiteral("de_DE.UTF-8"), QStringLiteral("Texteditor")},
            {QStringLiteral("de_AT.UTF-8@euro"), QStringLiteral("Texteditor (AT)")},
            {QStringLiteral("de"), QStringLiteral("Texteditor")},
            {QStringLiteral("sr_RS@latin"), QStringLiteral("Uređivač (RS)")},
            {QStringLiteral("sr_BA@latin"), QStringLiteral("Uređivač")},
            {QStringLiteral("sr_RS"), QStringLiteral("Text Editor")},
            {QStringLiteral("fr_FR.UTF-8"), QStringLiteral("Text Editor")},
            {QString(), QStringLiteral("Text Editor")},
        };
        // An absent name is compared as an empty string, so it fails the row instead of being
        // dereferenced.
        for (const auto& [locale, name] : names)
            QCOMPARE(e->name(locale).value_or(QString()), name);
    }

    void malformed_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("key before any group") << QByteArray("Name=x\n[Desktop Entry]\nType=Application\n");
        QTest::newRow("line without =") << QByteArray("[Desktop Entry]\nType=Application\nthis is not a key\n");
        // A group may appear once, unlike a key, whose last value wins.
        QTest::newRow("repeated group") << QByteArray("[Desktop Entry]\nType=Application\n[Desktop Entry]\nName=x\n");
        QTest::newRow("no Desktop Entry group") << QByteArray("[Desktop Action x]\nName=x\n");
        QTest::newRow("unclosed group") << QByteArray("[Desktop Entry\nName=x\n");
        QTest::newRow("bad key") << QByteArray("[Desktop Entry]\nNa me=x\n");
        QTest::newRow("bad locale") << QByteArray("[Desktop Entry]\nName[]=x\n");
        QTest::newRow("empty") << QByteArray();
        // The length is given because the data contains zero bytes, at which a plain C string
        // would end: 1 + 3 + 5 = 9 bytes. The literal is split after \x7f because the E that
        // follows would be read as another hex digit.
        QTest::newRow("binary") << QByteArray("\x7f"
                                              "ELF\x02\x01\x01\x00\x00",
                                              9);
    }
    void malformed()
    {
        QFETCH(QByteArray, text);
        // One bad line is enough to refuse the whole text; no partly filled entry comes back.
        QVERIFY(!DesktopEntry::parse(text));
    }

    void execArguments_data()
    {
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("expected");
        const QStringList none;
        const QStringList two {QStringLiteral("/tmp/a b.txt"), QStringLiteral("/tmp/c.txt")};
        // With no files the code disappears together with its argument, so the program does not
        // receive an empty string.
        QTest::newRow("plain") << QStringLiteral("firefox-esr %u") << none << QStringList {QStringLiteral("firefox-esr")};
        // Each file becomes an argument of its own, and the space in "/tmp/a b.txt" does not split
        // it.
        QTest::newRow("all files") << QStringLiteral("gedit %U") << two << (QStringList {QStringLiteral("gedit")} << two);
        // The single-file code takes the first file and drops the rest.
        QTest::newRow("one file for %f") << QStringLiteral("vlc --started-from-file %f") << two
                                         << QStringList {QStringLiteral("vlc"), QStringLiteral("--started-from-file"), two.first()};
        // The markers around %u are not percent codes and must pass through untouched, even when
        // nothing is left between them.
        QTest::newRow("flatpak line") << QStringLiteral(
            "/usr/bin/flatpak run --branch=stable --arch=x86_64 --command=firefox --file-forwarding org.mozilla.firefox @@u %u @@")
                                      << none
                                      << QStringList {QStringLiteral("/usr/bin/flatpak"),
                                                      QStringLiteral("run"),
                                                      QStringLiteral("--branch=stable"),
                                                      QStringLiteral("--arch=x86_64"),
                                                      QStringLiteral("--command=firefox"),
                                                      QStringLiteral("--file-forwarding"),
                                                      QStringLiteral("org.mozilla.firefox"),
                                                      QStringLiteral("@@u"),
                                                      QStringLiteral("@@")};
        // In the file: Exec="/opt/My App/run" --title "say \\"hi\\"" 100%% %i %c %k
        // (the string escape \\\\ becomes \\ first, then the quoting rule applies).
        QTest::newRow("quotes, percent, icon, name, file")
            << QStringLiteral("\"/opt/My App/run\" --title \"say \\\"hi\\\" \\$HOME\" 100%% %i %c %k") << none
            << QStringList {QStringLiteral("/opt/My App/run"),  QStringLiteral("--title"),
                            QStringLiteral("say \"hi\" $HOME"), QStringLiteral("100%"),
                            QStringLiteral("--icon"),           QStringLiteral("myapp"),
                            QStringLiteral("My App"),           QStringLiteral("/apps/myapp.desktop")};
        // These codes vanish without leaving empty arguments, while the ordinary options after
        // them keep their order.
        QTest::newRow("deprecated codes dropped")
            << QStringLiteral("xterm %d %D %n %N %v %m -e top") << none
            << QStringList {QStringLiteral("xterm"), QStringLiteral("-e"), QStringLiteral("top")};
        // A command that cannot be split yields no list. The table has no way to write that, so a
        // marker text stands for it and is matched where the results are compared.
        QTest::newRow("unclosed quote") << QStringLiteral("run \"oops") << none << QStringList {QStringLiteral("<absent>")};
    }
    void execArguments()
    {
        QFETCH(QString, exec);
        QFETCH(QStringList, files);
        QFETCH(QStringList, expected);
        // The table holds commands as they look after the parser has unescaped them. Doubling the
        // backslashes makes up for that step: \$HOME is written as \\$HOME, the parser turns it
        // back into \$HOME, and the quoting rule then sees what the row says.
        QString escaped = exec;
        escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        // The name and icon given here are what %c and %i expand to. "My App" must stay one
        // argument despite its space, while %i yields two, "--icon" and "myapp".
        auto e = DesktopEntry::parse("[Desktop Entry]\nType=Application\nName=My App\nIcon=myapp\nExec=" + escaped.toUtf8() + "\n");
        QVERIFY(e);
        // The parser sees bytes and knows no file, so the path that %k expands to is set by hand.
        e->path = QStringLiteral("/apps/myapp.desktop");
        const auto args = e->execArguments(files);
        QCOMPARE(args.value_or(QStringList {QStringLiteral("<absent>")}), expected);
    }
};

QTEST_GUILESS_MAIN(TestDesktopEntry)
#include "tst_DesktopEntry.moc"
