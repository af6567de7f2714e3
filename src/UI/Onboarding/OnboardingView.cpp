#include "UI/Onboarding/OnboardingView.h"

#include "Services/FullDiskAccess.h"
#include "UI/Components/Widgets/ActivitySpinner.h"
#include "UI/Components/Widgets/FocusKeeper.h"
#include "UI/Components/Widgets/FocusRing.h"
#include "UI/Components/Widgets/FullDiskAccessExplanation.h"
#include "UI/Components/Widgets/GaugeIconRenderer.h"
#include "UI/Components/Widgets/InfoButton.h"
#include "UI/Components/Widgets/PrimaryButton.h"
#include "UI/Components/Widgets/ProgramIcon.h"
#include "UI/Components/Widgets/StandardButton.h"
#include "UI/Components/Widgets/SymbolView.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/Symbol.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QApplication>
#include <QCheckBox>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace sprylo {

namespace {

constexpr int pageSide = 44;
constexpr int pageBottom = 18;
constexpr int footerSide = 28;
constexpr int footerBottom = 24;
constexpr int pageSpacing = 18;
constexpr int pageChangeMs = 200;
constexpr int findingsChangeMs = 250;

using Tone = FirstLook::Finding::Tone;

TextLabel* label(const QString& text, double size, ColorRole color = ColorRoles::primary(), QFont::Weight weight = QFont::Normal)
{
    auto* l = new TextLabel(text, Fonts::system(size, weight), std::move(color));
    l->setWrapping(true);
    return l;
}

TextLabel* centred(TextLabel* l)
{
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return l;
}

// Every page's title: 24 points, semibold, centred, a heading.
TextLabel* titleLabel(const QString& text)
{
    auto* title = centred(label(text, TextStyle::largeTitle, ColorRoles::primary(), QFont::DemiBold));
    title->setAccessibleDescription(QStringLiteral("Heading"));
    title->setObjectName(QStringLiteral("pageTitle"));
    return title;
}

// A symbol centred in a rounded square tile.
class Tile : public QWidget {
public:
    Tile(const QString& symbol, int side, double radius, ColorRole symbolColor, ColorRole fill)
        : m_symbol(symbol)
        , m_radius(radius)
        , m_symbolColor(std::move(symbolColor))
        , m_fill(std::move(fill))
    {
        setFixedSize(side, side);
        setAccessibleName(QString()); // decoration: the row speaks for it
    }

    void set(const QString& symbol, ColorRole symbolColor, ColorRole fill)
    {
        m_symbol = symbol;
        m_symbolColor = std::move(symbolColor);
        m_fill = std::move(fill);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Appearance a = Appearance::of(this);
        p.fillPath(Shapes::continuousRoundedRect(QRectF(rect()), m_radius), m_fill(a));
        // The symbol at 13 points, semibold: a slightly heavier box than the text's.
        const double side = Symbol::boxSide(13);
        Symbol::paint(p, QRectF((width() - side) / 2, (height() - side) / 2, side, side), m_symbol, m_symbolColor(a));
    }

private:
    QString m_symbol;
    double m_radius;
    ColorRole m_symbolColor;
    ColorRole m_fill;
};

// A tile and a title over a wrapping text, one element for assistive technologies.
QWidget* tiledRow(Tile* tile, const QString& title, const QString& text, Qt::Alignment tileAlignment)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    layout->setSpacing(Spacing::l);
    layout->addWidget(tile, 0, tileAlignment);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(Spacing::hairline);
    texts->addWidget(label(title, TextStyle::body, ColorRoles::primary(), QFont::DemiBold));
    texts->addWidget(label(text, TextStyle::callout, ColorRoles::secondary()));
    layout->addLayout(texts, 1);
    row->setAccessibleName(title + QStringLiteral(", ") + text);
    return row;
}

QWidget* feature(const QString& symbol, const QString& title, const QString& text)
{
    const ColorRole ink = ColorRoles::of(Palette::accentText);
    return tiledRow(new Tile(symbol, 28, 7, ink, ColorRoles::of(Palette::accentText, 0.12)), title, text, Qt::AlignTop);
}

// The three dots under the pages, the current one full.
class StepDots : public QWidget {
public:
    StepDots() { setFixedHeight(6); }

    void set(int count, int current)
    {
        m_count = count;
        m_current = current;
        setFixedWidth(count * 6 + (count - 1) * 6);
        setAccessibleName(QStringLiteral("Step %1 of %2").arg(current + 1).arg(count));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Appearance a = Appearance::of(this);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < m_count; ++i) {
            p.setBrush(i == m_current ? SystemColor::primary(a) : withOpacity(SystemColor::secondary(a), 0.3));
            p.drawEllipse(QRectF(i * 12, 0, 6, 6));
        }
    }

private:
    int m_count = 3;
    int m_current = 0;
};

// The program's icon: the installed one when the desktop has it, else the built-in copy.
QPixmap applicationIcon(int side, const QWidget* in)
{
    return ProgramIcon::pixmap(side, in);
}

QWidget* padded(QWidget* page)
{
    auto* frame = new QWidget;
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(pageSide, pageSide, pageSide, pageBottom);
    layout->addWidget(page);
    return frame;
}

} // namespace

OnboardingView::OnboardingView(Step startingAt, const FirstLook& look, Access access, QWidget* parent)
    : QWidget(parent)
    , m_step(startingAt)
    , m_look(look)
    , m_access(std::move(access))
    , m_watch(new QTimer(this))
{
    if (!m_access.isGranted)
        m_access.isGranted = [] { return FullDiskAccess::isGranted(); };
    if (!m_access.grant)
        m_access.grant = [] { FullDiskAccessExplanation::copyGrantCommand(); };
    m_hasAccess = m_access.isGranted();
    // Outside a sandbox nothing keeps Sprylo out of the home folder, so the
    // step that asks for it is passed over; resumed on it (after a restart
    // that granted it), it shows the grant.
    m_passesOverAccess = m_hasAccess && startingAt != Step::fullDiskAccess;

    setObjectName(QStringLiteral("onboarding"));
    setFixedSize(viewWidth, viewHeight);

    m_watch->setInterval(accessWatchIntervalMs);
    connect(m_watch, &QTimer::timeout, this, &OnboardingView::checkAccess);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(Spacing::none);
    m_pages = new QStackedWidget(this);
    m_welcome = makeWelcome();
    m_accessPage = makeAccess();
    m_yourMacPage = makeYourMac();
    for (QWidget* page : {m_welcome, m_accessPage, m_yourMacPage})
        m_pages->addWidget(padded(page));
    column->addWidget(m_pages, 1);
    column->addWidget(makeFooter());

    updateWelcome();
    updateAccess();
    updateYourMac();
    setStep(startingAt);
    // The guide is a window of its own: it draws its own focus ring, Tab
    // reads it in order, and a button the page change hides (Back on the
    // first page) hands the focus on to the one beside it.
    (new FocusKeeper(this))->setWalksTab(true);
    new FocusRing(this);
}

QWidget* OnboardingView::makeWelcome()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(pageSpacing);

    auto* icon = new QLabel;
    icon->setFixedSize(80, 80);
    icon->setPixmap(applicationIcon(80, this));
    icon->setScaledContents(true);
    icon->setAccessibleName(QString());
    auto* shadow = new QGraphicsDropShadowEffect(icon);
    shadow->setColor(QColor(0, 0, 0, qRound(0.18 * 255)));
    shadow->setBlurRadius(20); // a blur radius of 10 points spreads twice as wide here
    shadow->setOffset(0, 5);
    icon->setGraphicsEffect(shadow);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(titleLabel(QStringLiteral("Every slow computer has a reason")));
    auto* subtitle = centred(
        label(QStringLiteral("Sprylo finds it and helps you fix it."), TextStyle::headline, ColorRoles::secondary()));
    subtitle->setObjectName(QStringLiteral("pageSubtitle"));
    column->addWidget(subtitle);

    auto* features = new QVBoxLayout;
    features->setSpacing(Spacing::xl);
    features->setContentsMargins(Spacing::none, Spacing::xs, Spacing::none, Spacing::none);
    features->addWidget(feature(QStringLiteral("magnifyingglass"), QStringLiteral("Names the cause"),
                                QStringLiteral("Memory, disk and the app behind each slowdown.")));
    features->addWidget(feature(QStringLiteral("trash"), QStringLiteral("Frees space you won’t miss"),
                                QStringLiteral("Nothing risky is ticked. Everything goes to the Trash first.")));
    m_trayFeature = feature(QStringLiteral("menubar.rectangle"), QStringLiteral("Lives in your panel"),
                            QStringLiteral("A small gauge in the panel’s tray. Click it any time."));
    features->addWidget(m_trayFeature);
    // A desktop without a tray: the window is the way in, and closing it ends Sprylo.
    m_windowFeature = feature(QStringLiteral("macwindow"), QStringLiteral("Works in its window"),
                              QStringLiteral("This desktop has no tray, so Sprylo watches while its window is open."));
    m_windowFeature->hide();
    features->addWidget(m_windowFeature);
    column->addLayout(features);
    column->addStretch(1);

    // The scan status line: a spinner while the first look runs, a tick once it is done.
    auto* status = new QWidget;
    auto* row = new QHBoxLayout(status);
    row->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    row->setSpacing(Spacing::xs);
    m_scanSpinner = new ActivitySpinner(12);
    m_scanDone = new SymbolView(QStringLiteral("checkmark.circle.fill"), 11.5, ColorRoles::of(Palette::normal));
    m_scanDone->setAccessibleName(QString());
    m_scanStatus = new TextLabel(QString(), Fonts::system(TextStyle::callout), ColorRoles::secondary());
    row->addStretch(1);
    row->addWidget(m_scanSpinner, 0, Qt::AlignVCenter);
    row->addWidget(m_scanDone, 0, Qt::AlignVCenter);
    row->addWidget(m_scanStatus, 0, Qt::AlignVCenter);
    row->addStretch(1);
    column->addWidget(status);
    return page;
}

QWidget* OnboardingView::makeAccess()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(pageSpacing);
    m_accessSymbol = new SymbolView(QStringLiteral("lock.shield"), 44, ColorRoles::secondary());
    m_accessSymbol->setAccessibleName(QString());
    column->addWidget(m_accessSymbol, 0, Qt::AlignHCenter);
    m_accessTitle = titleLabel(QString());
    column->addWidget(m_accessTitle);
    m_accessSummary = centred(label(QString(), TextStyle::headline, ColorRoles::secondary()));
    m_accessSummary->setObjectName(QStringLiteral("pageSubtitle"));
    column->addWidget(m_accessSummary);

    // What access is for and how to give it; only while it is missing.
    m_accessActions = new QWidget;
    auto* actions = new QVBoxLayout(m_accessActions);
    actions->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    actions->setSpacing(pageSpacing + 4);
    auto* optional = new QHBoxLayout;
    optional->setSpacing(Spacing::xxs);
    optional->addStretch(1);
    optional->addWidget(new TextLabel(QStringLiteral("Optional. Sprylo only reads names and sizes, on this computer."),
                                      Fonts::system(TextStyle::callout), ColorRoles::secondary()),
                        0, Qt::AlignVCenter);
    optional->addWidget(new InfoButton(FullDiskAccessExplanation::text(), FullDiskAccessExplanation::subject(), 11), 0,
                        Qt::AlignVCenter);
    optional->addStretch(1);
    actions->addLayout(optional);

    auto* grantColumn = new QVBoxLayout;
    grantColumn->setSpacing(Spacing::s);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(Spacing::s);
    // No desktop has a settings page for a sandbox's folders: the way to
    // grant them is the command, copied for the user to run.
    m_grant = new StandardButton(FullDiskAccessExplanation::grantButtonTitle(), StandardButton::ControlSize::large);
    m_grant->setToolTip(FullDiskAccessExplanation::grantCommand());
    m_recheck = new StandardButton(QStringLiteral("I’ve turned it on"), StandardButton::ControlSize::large);
    connect(m_grant, &QAbstractButton::clicked, this, [this] { m_access.grant(); });
    connect(m_recheck, &QAbstractButton::clicked, this, &OnboardingView::checkAccess);
    buttons->addStretch(1);
    buttons->addWidget(m_grant);
    buttons->addWidget(m_recheck);
    buttons->addStretch(1);
    grantColumn->addLayout(buttons);
    // The sandbox takes a new permission when the program starts again; a
    // quit keeps this page, so the next start comes back to it.
    grantColumn->addWidget(centred(label(QStringLiteral("Run the copied command in a terminal, or give Sprylo your home "
                                                        "folder in your desktop’s app permissions. Then quit Sprylo "
                                                        "with Ctrl+Q and open it again: it comes back here."),
                                         11, ColorRoles::secondary())));
    actions->addLayout(grantColumn);
    column->addWidget(m_accessActions);
    column->addStretch(1);
    return page;
}

QWidget* OnboardingView::makeYourMac()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(Spacing::xs);
    column->addWidget(titleLabel(QStringLiteral("Here’s your computer")));
    m_yourMacSubtitle = centred(label(QString(), TextStyle::body, ColorRoles::secondary()));
    m_yourMacSubtitle->setObjectName(QStringLiteral("pageSubtitle"));
    column->addWidget(m_yourMacSubtitle);
    column->addSpacing(Spacing::xl);

    // The findings card: the surface in a rounded rectangle, the rows 12 apart.
    class FindingsCard : public QWidget {
    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.fillPath(Shapes::continuousRoundedRect(QRectF(rect()), 12), Palette::surface.in(this));
        }
    };
    auto* card = new FindingsCard;
    card->setObjectName(QStringLiteral("findingsCard"));
    m_cardRows = new QVBoxLayout(card);
    m_cardRows->setContentsMargins(Spacing::xxl, Spacing::xxl, Spacing::xxl, Spacing::xxl);
    m_cardRows->setSpacing(Spacing::l);
    column->addWidget(card);
    column->addSpacing(Spacing::l);
    column->addStretch(1);

    auto* login = new QVBoxLayout;
    login->setSpacing(Spacing::xxs);
    m_openAtLogin = new QCheckBox(QStringLiteral("Open Sprylo at login"));
    m_openAtLogin->setChecked(true);
    m_openAtLogin->setFont(Fonts::system(TextStyle::body));
    login->addWidget(m_openAtLogin, 0, Qt::AlignHCenter);
    login->addWidget(centred(label(QStringLiteral("So it can watch for slowdowns."), TextStyle::footnote, ColorRoles::secondary())));
    column->addLayout(login);
    return page;
}

QWidget* OnboardingView::makeFooter()
{
    auto* footer = new QWidget;
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(footerSide, 0, footerSide, footerBottom);
    row->setSpacing(Spacing::s);
    m_dots = new StepDots;
    row->addWidget(m_dots, 0, Qt::AlignVCenter);
    row->addStretch(1);
    using Size = PrimaryButton::ControlSize;
    m_back = new StandardButton(QStringLiteral("Back"), Size::large);
    m_done = new StandardButton(QStringLiteral("Done"), Size::large);
    m_done->setAccessibleDescription(QStringLiteral("Closes this window and opens Sprylo"));
    m_checkUp = new PrimaryButton(QStringLiteral("Check up now"), nullptr, Size::large);
    m_checkUp->setAccessibleDescription(QStringLiteral("Lists what’s safe to do before anything changes"));
    m_primary = new PrimaryButton(QString(), nullptr, Size::large);
    // Return presses the page's main button, whichever is shown. (A button's
    // own shortcut would not do: setting its text replaces it.)
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* press = new QShortcut(QKeySequence(key), this);
        press->setContext(Qt::WidgetWithChildrenShortcut);
        connect(press, &QShortcut::activated, this, [this] {
            QAbstractButton* main = m_step == Step::yourMac ? m_checkUp : m_primary;
            if (main->isVisible() && main->isEnabled())
                main->click();
        });
    }
    for (QAbstractButton* b : {m_back, m_done, m_checkUp, m_primary}) {
        b->setFocusPolicy(Qt::StrongFocus);
        row->addWidget(b, 0, Qt::AlignVCenter);
    }
    connect(m_back, &QAbstractButton::clicked, this, [this] { move(-1); });
    connect(m_primary, &QAbstractButton::clicked, this, [this] { move(+1); });
    connect(m_done, &QAbstractButton::clicked, this, [this] { Q_EMIT finished(m_openAtLogin->isChecked(), Ending::done); });
    connect(m_checkUp, &QAbstractButton::clicked, this, [this] { Q_EMIT finished(m_openAtLogin->isChecked(), Ending::checkUp); });
    return footer;
}

void OnboardingView::setTrayAvailable(bool available)
{
    m_trayFeature->setVisible(available);
    m_windowFeature->setVisible(!available);
    // Without a tray, opening at login would open the window at every login.
    m_openAtLogin->setChecked(available);
}

bool OnboardingView::opensAtLogin() const
{
    return m_openAtLogin->isChecked();
}

QList<OnboardingView::Step> OnboardingView::shownSteps() const
{
    if (m_passesOverAccess)
        return {Step::welcome, Step::yourMac};
    return {Step::welcome, Step::fullDiskAccess, Step::yourMac};
}

void OnboardingView::move(int offset)
{
    const QList<Step> steps = shownSteps();
    const qsizetype at = steps.indexOf(m_step) + offset;
    if (at >= 0 && at < steps.size())
        setStep(steps.at(at));
}

void OnboardingView::setStep(Step step)
{
    const bool changed = step != m_step || m_pages->currentIndex() != int(step);
    m_step = step;
    m_pages->setCurrentIndex(int(step));
    updateFooter();
    updateWatcher();
    if (!changed)
        return;
    if (m_hasShown) {
        fadeIn(m_pages->currentWidget(), pageChangeMs);
        Q_EMIT stepChanged(step);
    }
}

void OnboardingView::setLook(const FirstLook& look)
{
    if (look == m_look)
        return;
    m_look = look;
    updateWelcome();
    updateAccess();
    updateYourMac();
}

void OnboardingView::updateWelcome()
{
    const bool done = m_look.pending().isEmpty();
    m_scanSpinner->setVisible(!done);
    m_scanDone->setVisible(done);
    m_scanStatus->setText(done ? QStringLiteral("First look done. Your results are on the last page.")
                               : QStringLiteral("Taking a first look at your computer while you read…"));
    m_scanStatus->parentWidget()->setAccessibleName(m_scanStatus->text());
}

void OnboardingView::updateAccess()
{
    m_accessSymbol->setName(m_hasAccess ? QStringLiteral("checkmark.shield.fill") : QStringLiteral("lock.shield"));
    m_accessSymbol->setColorRole(m_hasAccess ? ColorRoles::of(Palette::normal) : ColorRoles::secondary());
    m_accessTitle->setText(m_hasAccess ? QStringLiteral("Sprylo can see everything")
                                       : QStringLiteral("Let Sprylo see your home folder"));
    m_accessSummary->setText(m_look.homeAccessSummary(m_hasAccess));
    m_accessActions->setVisible(!m_hasAccess);
}

void OnboardingView::updateYourMac()
{
    const QStringList pending = m_look.pending();
    m_yourMacSubtitle->setText(pending.isEmpty() ? QStringLiteral("What Sprylo found in its first look.")
                                                 : QStringLiteral("Sprylo is still looking. The rest fills in as it lands."));
    const QList<FirstLook::Finding> findings = m_look.findings();
    QList<QString> ids;
    QList<QPair<QString, QString>> texts;
    for (const FirstLook::Finding& f : findings) {
        ids << f.id;
        texts << qMakePair(f.title, f.detail);
    }
    for (const QString& line : pending)
        texts << qMakePair(line, QString());
    if (texts == m_cardTexts)
        return;
    const auto symbolColor = [](Tone tone) { return ColorRole([tone](Appearance a) { return toneSymbolColor(tone, a); }); };
    const auto tileColor = [](Tone tone) { return ColorRole([tone](Appearance a) { return toneTileColor(tone, a); }); };
    // The same findings and lines with new figures (the pressure moves every
    // second): the rows are updated where they stand.
    if (ids == m_shownFindingIds && texts.mid(ids.size()) == m_cardTexts.mid(ids.size())) {
        m_cardTexts = texts;
        for (const FirstLook::Finding& f : findings) {
            auto* row = m_cardRows->parentWidget()->findChild<QWidget*>(f.id, Qt::FindDirectChildrenOnly);
            const QList<TextLabel*> labels = row->findChildren<TextLabel*>();
            labels.at(0)->setText(f.title);
            labels.at(1)->setText(f.detail);
            row->findChild<Tile*>()->set(f.symbolName, symbolColor(f.tone), tileColor(f.tone));
            row->setAccessibleName(f.title + QStringLiteral(", ") + f.detail);
        }
        return;
    }
    const QList<QString> before = m_shownFindingIds;
    m_cardTexts = texts;
    m_shownFindingIds = ids;

    while (QLayoutItem* item = m_cardRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const FirstLook::Finding& f : findings) {
        auto* tile = new Tile(f.symbolName, 30, 8, symbolColor(f.tone), tileColor(f.tone));
        QWidget* row = tiledRow(tile, f.title, f.detail, Qt::AlignVCenter);
        row->setObjectName(f.id);
        m_cardRows->addWidget(row);
        // A finding that has just landed fades in.
        if (!before.contains(f.id) && m_hasShown)
            fadeIn(row, findingsChangeMs);
    }
    for (const QString& line : pending) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
        layout->setSpacing(Spacing::l);
        auto* spinner = new ActivitySpinner(16);
        auto* frame = new QWidget;
        frame->setFixedSize(30, 30);
        auto* centring = new QHBoxLayout(frame);
        centring->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
        centring->addWidget(spinner, 0, Qt::AlignCenter);
        layout->addWidget(frame, 0, Qt::AlignVCenter);
        layout->addWidget(new TextLabel(line, Fonts::system(TextStyle::body), ColorRoles::secondary()), 1, Qt::AlignVCenter);
        row->setAccessibleName(line);
        m_cardRows->addWidget(row);
    }
}

QList<QPair<QString, QString>> OnboardingView::cardRows() const
{
    return m_cardTexts;
}

QColor OnboardingView::toneSymbolColor(Tone tone, Appearance appearance)
{
    switch (tone) {
    case Tone::critical: return Palette::critical.resolve(appearance);
    case Tone::warning: return Palette::warning.resolve(appearance);
    case Tone::reclaim: return Palette::reclaim.resolve(appearance);
    case Tone::neutral: break;
    }
    return Palette::inkText.resolve(appearance);
}

QColor OnboardingView::toneTileColor(Tone tone, Appearance appearance)
{
    if (tone == Tone::neutral)
        return Palette::tile.resolve(appearance);
    return withOpacity(toneSymbolColor(tone, appearance), 0.14);
}

void OnboardingView::updateFooter()
{
    const QList<Step> steps = shownSteps();
    static_cast<StepDots*>(m_dots)->set(int(steps.size()), int(std::max<qsizetype>(0, steps.indexOf(m_step))));
    const bool last = m_step == Step::yourMac;
    m_back->setVisible(m_step != Step::welcome);
    m_done->setVisible(last);
    m_checkUp->setVisible(last);
    m_primary->setVisible(!last);
    if (m_step == Step::welcome)
        m_primary->setText(QStringLiteral("Get started"));
    else if (m_step == Step::fullDiskAccess)
        m_primary->setText(m_hasAccess ? QStringLiteral("Continue") : QStringLiteral("Skip for Now"));
    m_primary->updateGeometry();
}

QString OnboardingView::pageTitle() const
{
    const auto* title = m_pages->currentWidget()->findChild<TextLabel*>(QStringLiteral("pageTitle"));
    return title ? title->text() : QString();
}

QString OnboardingView::pageSubtitle() const
{
    const auto* subtitle = m_pages->currentWidget()->findChild<TextLabel*>(QStringLiteral("pageSubtitle"));
    return subtitle ? subtitle->text() : QString();
}

bool OnboardingView::isWatchingAccess() const
{
    return m_watch->isActive();
}

void OnboardingView::updateWatcher()
{
    // The grant is watched for while its page is on screen and it is missing.
    const bool watch = m_step == Step::fullDiskAccess && !m_hasAccess && isVisible();
    if (watch && !m_watch->isActive())
        m_watch->start();
    else if (!watch)
        m_watch->stop();
}

void OnboardingView::checkAccess()
{
    // Once access has been seen it is kept: a later revocation does not undo the page.
    if (m_hasAccess) {
        updateWatcher();
        return;
    }
    if (m_access.isGranted()) {
        m_hasAccess = true;
        updateAccess();
        updateFooter();
        updateWatcher();
        Q_EMIT accessGranted();
    }
}

void OnboardingView::fadeIn(QWidget* widget, int durationMs)
{
    if (!widget || Appearance::of(this).reduceMotion())
        return;
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0);
    widget->setGraphicsEffect(effect);
    auto* fade = new QVariantAnimation(widget);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setDuration(durationMs);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    connect(fade, &QVariantAnimation::valueChanged, effect, [effect](const QVariant& v) { effect->setOpacity(v.toDouble()); });
    // The effect goes when the fade ends: it would keep drawing the page through a pixmap.
    connect(fade, &QVariantAnimation::finished, widget, [widget] { widget->setGraphicsEffect(nullptr); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void OnboardingView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_hasShown) {
        m_hasShown = true;
        Q_EMIT stepChanged(m_step);
    }
    updateWatcher();
}

void OnboardingView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateWatcher();
}

void OnboardingView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Palette::page.in(this));
}

} // namespace sprylo
