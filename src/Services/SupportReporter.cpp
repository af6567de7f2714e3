/*
 * Builds a plain-text support report and hands it to a mail composer, or to the clipboard if mail
 * fails. report() collects lines section by section from the configured sources, leaving out a
 * section whose source is unset or has nothing to say, and passes the joined text through redact()
 * as its last step. Redaction first writes the home folder as "~", then scans each line for paths
 * and cuts them down to well-known folder names. The sources, delivery and ledger are state of the
 * one shared reporter, so they should be set before compose() is called.
 */
#include "Services/SupportReporter.h"

#include "Core/Bundle.h"
#include "Core/ByteFormat.h"
#include "Core/DateText.h"
#include "Core/Log.h"
#include "Core/PressureLevel.h"
#include "Platform/MachineModel.h"
#include "Platform/PhysicalMemory.h"
#include "Platform/PlatformPaths.h"
#include "Platform/ToolRunner.h"
#include "Services/FullDiskAccess.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QSysInfo>
#include <QUrl>
#include <QUrlQuery>

namespace sprylo {

namespace {

constexpr int problemLimit = 30;
constexpr int ledgerLimit = 20;
constexpr uint64_t minimumFreeBytes = 8000000000ULL;

// Asks xdg-mime which program handles mailto links. A failed run and a blank answer both count as
// no composer, which sends compose() to the clipboard.
bool hasMailComposer()
{
    const auto handler = ToolRunner::system().run(
        ToolRunner::system().find({QStringLiteral("/usr/bin/xdg-mime"), QStringLiteral("/bin/xdg-mime")}),
        {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/mailto")}, 5.0);
    return handler && !handler->trimmed().isEmpty();
}

bool openMailto(const QString& to, const QString& subject, const QString& body)
{
    if (!hasMailComposer())
        return false;
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(to);
    QUrlQuery query;
    // Encoded before it is added so that characters with a meaning in a query can't cut the report
    // short: "a&b" becomes "a%26b", and a line break becomes "%0A".
    query.addQueryItem(QStringLiteral("subject"), QString::fromLatin1(QUrl::toPercentEncoding(subject)));
    query.addQueryItem(QStringLiteral("body"), QString::fromLatin1(QUrl::toPercentEncoding(body)));
    // The query is already fully encoded here, so it is parsed strictly instead of having its
    // percent signs reinterpreted.
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return QDesktopServices::openUrl(url);
}

// ---- redaction --------------------------------------------------------

bool isQuote(QChar c)
{
    return c == u'"' || c == u'\'' || c == u'`' || c == u'\u201C' || c == u'\u2018';
}

// Straight quotes and the backtick close themselves; only the two curly opening quotes have a
// different partner.
QChar closingQuote(QChar open)
{
    if (open == u'\u201C')
        return u'\u201D';
    if (open == u'\u2018')
        return u'\u2019';
    return open;
}

// Characters after which a "/" begins a path.
bool opensPath(QChar c)
{
    // Requiring one of these before the slash keeps text such as "and/or" or "1/2" from being
    // taken for a path.
    return c.isSpace() || isQuote(c) || c == u'(' || c == u'[' || c == u'<' || c == u'=' || c == u',' || c == u';' || c == u'{';
}

// Characters that may follow a whole path (or the home folder itself).
bool endsPath(QChar c)
{
    return c.isSpace() || c == u'/' || c == u':' || c == u',' || c == u';' || c == u')' || c == u']' || c == u'>' || c == u'}'
        || c == u'.' || c == u'!' || c == u'?' || isQuote(c) || c == u'\u201D' || c == u'\u2019';
}

// Whether the home folder's path found just before `at` ends there: "." and
// the like only count at the end of a sentence ("/home/ann.bak" goes on).
bool endsHome(const QString& text, qsizetype at)
{
    if (at == text.size())
        return true;
    const QChar c = text.at(at);
    // With home "/home/ann", the text "/home/ann. Then" matches, as the dot is followed by a
    // space, while "/home/ann.bak" does not.
    if (c == u'.' || c == u'!' || c == u'?')
        return at + 1 == text.size() || text.at(at + 1).isSpace();
    return endsPath(c);
}

// Names shown as they are: the standard folders of a home and of the system.
// Anything else a user or a program named is hidden.
bool isStandardHomeFolder(const QString& name)
{
    static const QSet<QString> names {QStringLiteral("Desktop"),   QStringLiteral("Documents"), QStringLiteral("Downloads"),
                                      QStringLiteral("Music"),     QStringLiteral("Pictures"),  QStringLiteral("Public"),
                                      QStringLiteral("Templates"), QStringLiteral("Videos"),    QStringLiteral("Applications"),
                                      QStringLiteral("snap"),      QStringLiteral(".cache"),    QStringLiteral(".config"),
                                      QStringLiteral(".local"),    QStringLiteral(".var"),      QStringLiteral("share"),
                                      QStringLiteral("state"),     QStringLiteral("app"),       QStringLiteral("Trash")};
    return names.contains(name);
}

bool isStandardRootFolder(const QString& name)
{
    static const QSet<QString> names {
        QStringLiteral("bin"),  QStringLiteral("boot"),  QStringLiteral("dev"),   QStringLiteral("etc"),  QStringLiteral("home"),
        QStringLiteral("lib"),  QStringLiteral("lib64"), QStringLiteral("media"), QStringLiteral("mnt"),  QStringLiteral("opt"),
        QStringLiteral("proc"), QStringLiteral("root"),  QStringLiteral("run"),   QStringLiteral("sbin"), QStringLiteral("snap"),
        QStringLiteral("srv"),  QStringLiteral("sys"),   QStringLiteral("tmp"),   QStringLiteral("usr"),  QStringLiteral("var")};
    return names.contains(name);
}

// A path shortened to the standard folders it starts with: "~/.cache/…",
// "~/.local/share/…", "/media/…", "~/…". Nothing the user named is kept.
QString shortened(const QString& path)
{
    // replacingHome() has to run before this, because only the "~/" form is recognised as the home
    // folder; "/home/ann/Music" would be cut to "/home/…".
    const bool inHome = path.startsWith(QLatin1String("~/"));
    const QString root = inHome ? QStringLiteral("~/") : QStringLiteral("/");
    const QStringList parts = path.mid(root.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Nothing follows the root, as in "/" or "~/", so there is no name to hide.
    if (parts.isEmpty())
        return path;
    int keep = 0;
    if (inHome) {
        // ~/.local/share and ~/.var/app hold the programs' folders, as
        // ~/.cache and ~/.config do.
        const int limit = (parts.first() == QLatin1String(".local") || parts.first() == QLatin1String(".var")) ? 2 : 1;
        // Stops at the first name that isn't standard. "~/.local/share/foo/x" keeps two parts and
        // becomes "~/.local/share/…"; "~/Documents/tax/x" keeps one and becomes "~/Documents/…";
        // "~/tax/x" keeps none and becomes "~/…".
        while (keep < limit && keep < parts.size() && isStandardHomeFolder(parts.at(keep)))
            ++keep;
    } else if (isStandardRootFolder(parts.first())) {
        // Outside the home only the first folder is kept, so "/media/stick/x" becomes "/media/…"
        // and the volume's name stays hidden.
        keep = 1;
    }
    QString result = root + QStringList(parts.mid(0, keep)).join(QLatin1Char('/'));
    // The ellipsis appears only when something was dropped; "~/Downloads" comes out unchanged.
    // With nothing kept, root already ends in a slash, so no second one is added.
    if (keep < parts.size())
        result += keep == 0 ? QStringLiteral("\u2026") : QStringLiteral("/\u2026");
    return result;
}

// Where a path that starts at `start` of `line` ends (exclusive). A quoted
// path runs to its closing quote: the first one followed by a separator after
// which the line holds an even number of such quotes, so names with spaces,
// colons and apostrophes stay inside and a second quoted path stays apart. An
// unquoted path runs to the last ": " of the line (where an error text
// begins), or to the line's end.
qsizetype pathEnd(const QString& line, qsizetype start)
{
    // If no quote qualifies as the closing one, control falls through to the rule for unquoted
    // paths.
    if (start > 0 && isQuote(line.at(start - 1))) {
        const QChar close = closingQuote(line.at(start - 1));
        for (qsizetype i = start + 1; i < line.size(); ++i) {
            // In '/x/it's here' the apostrophe is followed by "s", which can't follow a whole
            // path, so the scan goes on.
            if (line.at(i) != close || (i + 1 < line.size() && !endsPath(line.at(i + 1))))
                continue;
            // In '/x/dogs' bed' the quote after "dogs" is followed by a space but leaves one more
            // quote on the line, an odd number, so it belongs to the name. The last quote leaves
            // none and ends the path.
            if (line.mid(i + 1).count(close) % 2 == 0)
                return i;
        }
    }
    qsizetype end = line.size();
    // Taking the last separator hides more rather than less: in "/tmp/a: b: Permission denied" the
    // path is "/tmp/a: b". A separator that lies before the path, as in "open: /tmp/a", is ignored
    // by the comparison with start.
    const qsizetype colon = line.lastIndexOf(QLatin1String(": "));
    if (colon > start)
        end = colon;
    else if (line.endsWith(QLatin1Char(':')) && line.size() - 1 > start)
        end = line.size() - 1;
    return end;
}

bool startsPath(const QString& line, qsizetype i)
{
    // A tilde counts only when a slash follows and no letter or digit comes before it, so "~5" and
    // "a~/b" are left as text.
    if (line.at(i) == u'~')
        return i + 1 < line.size() && line.at(i + 1) == u'/' && (i == 0 || !line.at(i - 1).isLetterOrNumber());
    if (line.at(i) != u'/')
        return false;
    if (i == 0 || opensPath(line.at(i - 1)))
        return true;
    // file:///path
    return i >= 7 && line.mid(i - 7, 7) == QLatin1String("file://");
}

// Copies ordinary characters one by one and replaces each path as a unit. For example, cannot open
// "/media/stick/a b.txt": denied becomes cannot open "/media/…": denied, with the quotes and the
// error text intact.
QString redactLine(const QString& line)
{
    QString out;
    qsizetype i = 0;
    while (i < line.size()) {
        if (!startsPath(line, i)) {
            out += line.at(i++);
            continue;
        }
        const qsizetype end = pathEnd(line, i);
        out += shortened(line.mid(i, end - i));
        // pathEnd() returns a position past the start it was given, so the loop moves on each
        // time. Changes to pathEnd() must keep that, or this would never finish.
        i = end;
    }
    return out;
}

// Every occurrence of the home folder that ends where a path component ends
// ("/home/ann" in "/home/ann/x", not in "/home/anna").
QString replacingHome(const QString& text, QString home)
{
    // Lets a home given as "/home/ann/" match the text "/home/ann" as well.
    while (home.size() > 1 && home.endsWith(QLatin1Char('/')))
        home.chop(1);
    // An empty home would be found at the same position forever, and a home of "/" would turn
    // slashes into "~".
    if (home.size() <= 1)
        return text;
    QString out;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = text.indexOf(home, from);
        if (at < 0)
            break;
        const qsizetype after = at + home.size();
        if (endsHome(text, after)) {
            out += text.mid(from, at - from) + QLatin1Char('~');
            from = after;
        } else {
            // The near miss is copied whole, so "/home/anna" keeps its "/home/ann" here and the
            // search resumes at the final "a".
            out += text.mid(from, after - from);
            from = after;
        }
    }
    out += text.mid(from);
    return out;
}

} // namespace

SupportReporter::Delivery SupportReporter::Delivery::desktop()
{
    Delivery delivery;
    delivery.composeMail = openMailto;
    delivery.copyToClipboard = [](const QString& text) {
        // The clipboard belongs to the GUI application object. Under a plain QCoreApplication, or
        // with no application at all, the cast gives null and nothing is copied.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QGuiApplication::clipboard()->setText(text);
    };
    return delivery;
}

SupportReporter::SupportReporter()
    : m_delivery(Delivery::desktop())
{
}

// The reporter is created on the first call and lives until the program exits, so anything its
// sources capture must stay valid for as long as a report may be requested.
SupportReporter& SupportReporter::shared()
{
    static SupportReporter reporter;
    return reporter;
}

std::optional<SupportReporter::Notice> SupportReporter::compose()
{
    // The text is finished and redacted before delivery is tried, so the mail and the clipboard
    // carry the same report.
    const QString text = report(QDateTime::currentDateTime());
    const QString subject = QStringLiteral("Sprylo report (") + Bundle::shortVersion() + QStringLiteral(")");
    const QString to = QLatin1String(supportAddress);
    if (m_delivery.composeMail && m_delivery.composeMail(to, subject, text))
        return std::nullopt;
    if (m_delivery.copyToClipboard)
        m_delivery.copyToClipboard(text);
    return Notice {QStringLiteral("Report copied"),
                   QStringLiteral("Paste it into an email to ") + to + QStringLiteral(". Read it first: it has no file names.")};
}

// Reads the sources at the moment of the call and caches nothing. The memory, disk, cleanup,
// findings and ledger sections can be absent; the computer and problem sections are always
// written. New lines must be added before the final redact() call to be covered by it.
QString SupportReporter::report(const QDateTime& now) const
{
    const QLocale locale;
    QStringList lines;
    lines << QStringLiteral("Sprylo report, ") + DateText::abbreviatedDateTime(now, locale);
    lines << QStringLiteral("Please describe what happened above this line.");
    lines << QString();
    lines << QStringLiteral("THIS COMPUTER");
    lines << QStringLiteral("Sprylo ") + Bundle::shortVersion(); // Linux builds carry no separate build number
    lines << QStringLiteral("System ") + QSysInfo::prettyProductName() + QStringLiteral(", kernel ") + QSysInfo::kernelVersion();
    lines << QStringLiteral("Model ") + hardwareModel() + QStringLiteral(", ") + ByteFormat::bytes(PhysicalMemory::bytes())
            + QStringLiteral(" memory");
    lines << QStringLiteral("Language ") + locale.uiLanguages().value(0, QStringLiteral("?"));
    lines << QStringLiteral("Home folder access ") + (FullDiskAccess::isGranted() ? QStringLiteral("on") : QStringLiteral("off"));
    // Sprylo moves items to the Trash itself, so there is no consent to ask.
    lines << QStringLiteral("Trash moves need no permission");

    if (m_sources.snapshot) {
        if (const std::optional<MemorySnapshot> snapshot = m_sources.snapshot()) {
            lines << QString() << QStringLiteral("MEMORY");
            // The cast drops any fraction instead of rounding, so 71.9 would be shown as 71%.
            lines << QStringLiteral("Pressure ") + QString::number(qint64(snapshot->pressurePercent)) + QStringLiteral("% (")
                    + label(snapshot->pressureLevel) + QStringLiteral(")");
            lines << QStringLiteral("Used ") + ByteFormat::bytes(snapshot->usedBytes()) + QStringLiteral(" of ")
                    + ByteFormat::bytes(snapshot->totalBytes) + QStringLiteral(", swap ")
                    + ByteFormat::bytes(snapshot->swapUsedBytes);
        }
    }

    if (m_sources.volume) {
        if (const std::optional<VolumeCapacity> volume = m_sources.volume()) {
            const uint64_t tenth = volume->totalBytes / 10;
            // The larger of a tenth of the disk and 8 GB: a 500 GB disk gives 50 GB, while a 64 GB
            // disk gives 8 GB because its tenth is only 6.4 GB.
            const uint64_t needed = tenth > minimumFreeBytes ? tenth : minimumFreeBytes;
            lines << QString() << QStringLiteral("DISK");
            lines << QStringLiteral("Free ") + ByteFormat::diskBytes(volume->availableBytes) + QStringLiteral(" of ")
                    + ByteFormat::diskBytes(volume->totalBytes) + QStringLiteral(", the system needs about ")
                    + ByteFormat::diskBytes(needed);
        }
    }

    if (m_sources.candidates) {
        const QList<CleanupCandidate> candidates = m_sources.candidates();
        if (!candidates.isEmpty()) {
            // Asked once for the whole list, and only when there are candidates to compare with
            // it.
            const QSet<QString> holders = m_sources.runningHolders ? m_sources.runningHolders() : QSet<QString>();
            lines << QString() << QStringLiteral("OFFERED TO CLEAR");
            for (const CleanupCandidate& candidate : candidates) {
                const qsizetype count = candidate.items.size();
                QString line = candidate.id() + QStringLiteral(": ") + ByteFormat::diskBytes(candidate.bytes())
                    + QStringLiteral(" in ") + QString::number(count) + QStringLiteral(" item")
                    + (count == 1 ? QString() : QStringLiteral("s"));
                if (candidate.rule.heldBy && holders.contains(candidate.rule.heldBy->bundleIdentifier))
                    line += QStringLiteral(", held by an open app");
                lines << line;
            }
        }
    }

    if (m_sources.findings) {
        const QList<FindingLine> findings = m_sources.findings();
        if (!findings.isEmpty()) {
            lines << QString() << QStringLiteral("FINDINGS");
            for (const FindingLine& finding : findings)
                lines << finding.severity + QLatin1Char(' ') + finding.id + QStringLiteral(": ") + finding.title;
        }
    }

    const QList<ImpactEntry> none;
    // Binds a reference to either the real ledger or the empty list, so no entries are copied. The
    // reporter doesn't own the ledger; the list given to setLedger() must still exist when a
    // report is built.
    const QList<ImpactEntry>& ledger = m_ledger ? *m_ledger : none;
    if (!ledger.isEmpty()) {
        const qsizetype n = std::min<qsizetype>(ledgerLimit, ledger.size());
        lines << QString() << QStringLiteral("WHAT SPRYLO DID (latest ") + QString::number(n) + QStringLiteral(")");
        // Walks the tail of the list in its stored order: with 50 entries n is 20 and i runs from
        // 30 to 49, with 3 entries it runs from 0 to 2. The heading's "latest" relies on new
        // entries being appended at the end.
        for (qsizetype i = ledger.size() - n; i < ledger.size(); ++i) {
            const ImpactEntry& entry = ledger.at(i);
            QString size;
            // A byte size takes precedence over a count, and an entry with neither shows only its
            // kind.
            if (entry.bytes != 0)
                size = QLatin1Char(' ') + ByteFormat::diskBytes(entry.bytes);
            else if (entry.count != 0)
                size = QLatin1Char(' ') + QString::number(entry.count);
            lines << DateText::numericDateTime(entry.date, locale) + QLatin1Char(' ') + ImpactEntry::name(entry.kind) + size
                    + QStringLiteral(" from ") + (entry.source ? ImpactEntry::name(*entry.source) : QStringLiteral("?"));
        }
    }

    lines << QString() << QStringLiteral("PROBLEMS SINCE SPRYLO OPENED");
    const QStringList problems = recentProblems(problemLimit);
    if (problems.isEmpty())
        lines << QStringLiteral("None logged");
    else
        lines << problems;

    // One pass over the joined text covers log messages and finding titles as well as the lines
    // composed here.
    return redact(lines.join(QLatin1Char('\n')), PlatformPaths::home());
}

// Formats the logged entries with their local time of day and keeps the last ones, in log order.
QStringList SupportReporter::recentProblems(int limit)
{
    const QLocale locale;
    QStringList lines;
    for (const RecentLogEntry& entry : RecentLog::entries()) {
        lines << locale.toString(entry.date.toLocalTime().time(), QLocale::LongFormat) + QStringLiteral(" [") + entry.category
                + QStringLiteral("] ") + entry.message;
    }
    // The size is signed, so a short log gives a negative difference that max() turns into 0. With
    // a limit of 30, 45 lines start at index 15 and 12 lines are all kept.
    return lines.mid(std::max<qsizetype>(0, lines.size() - limit));
}

QString SupportReporter::hardwareModel() const
{
    const QString model = MachineModel::read(m_roots);
    return model.isEmpty() ? QStringLiteral("unknown") : model;
}

// The order matters: "/home/ann/.cache/foo" must become "~/.cache/foo" before the line scan can
// shorten it to "~/.cache/…". The scan then works line by line because an unquoted path may run to
// the end of its text, which would otherwise swallow the rest of the report.
QString SupportReporter::redact(const QString& text, const QString& home)
{
    const QStringList lines = replacingHome(text, home).split(QLatin1Char('\n'));
    QStringList out;
    out.reserve(lines.size());
    for (const QString& line : lines)
        out << redactLine(line);
    return out.join(QLatin1Char('\n'));
}

} // namespace sprylo
