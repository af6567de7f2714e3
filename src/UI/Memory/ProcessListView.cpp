#include "UI/Memory/ProcessListView.h"

#include "UI/Components/AccessibleTraits.h"

#include "Core/ByteFormat.h"
#include "Core/ProcessProbe.h"
#include "Core/SystemProcesses.h"
#include "Platform/FileManager.h"
#include "Platform/RunningApps.h"
#include "UI/Components/AccessibleTraits.h"
#include "UI/Components/AppIconView.h"
#include "UI/Components/HoverButton.h"
#include "UI/Components/MeterBar.h"
#include "UI/Components/SectionLabel.h"
#include "UI/Components/SymbolView.h"
#include "UI/DesignSystem/AlertPresenter.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/Symbol.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace sprylo {

namespace {

const QString managedBySystem = QStringLiteral("The system runs it and manages it itself.");

// The quit button: invisible until the pointer reaches its row.
class QuitButton : public HoverButton {
public:
    QuitButton(ProcessRow* row) : HoverButton(row), m_row(row)
    {
        setFixedSize(static_cast<int>(Symbol::boxSide(14)), static_cast<int>(Symbol::boxSide(14)));
        setFocusPolicy(Qt::StrongFocus);
    }
    QSize sizeHint() const override { return QSize(static_cast<int>(Symbol::boxSide(14)), static_cast<int>(Symbol::boxSide(14))); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QColor color = m_row->quitColor();
        if (color.alpha() == 0)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Symbol::paint(p, rect(), QStringLiteral("xmark.circle.fill"), color);
    }

private:
    ProcessRow* m_row;
};

} // namespace

// MARK: - Row

ProcessRow::ProcessRow(const ProcessGroup& group, double share, bool showsHelperCount,
                       const std::optional<ProcessNote>& note, QWidget* parent)
    : QWidget(parent), m_group(group), m_share(share), m_showsHelperCount(showsHelperCount), m_note(note)
{
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(Spacing::s, Spacing::xxs, Spacing::s, Spacing::xxs);
    row->setSpacing(Spacing::m);

    m_icon = new AppIconView(group.icon, 22, this);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);

    auto* names = new QVBoxLayout;
    names->setSpacing(Spacing::hairline);
    m_name = new TextLabel(QString(), Fonts::system(TextStyle::callout), ColorRoles::primary(), this);
    m_name->setElided(true, Qt::ElideMiddle);
    m_name->setMinimumWidth(40);
    names->addWidget(m_name);
    m_subtitle = new TextLabel(QString(), Fonts::system(TextStyle::caption), ColorRoles::secondary(), this);
    m_subtitle->setElided(true);
    m_subtitle->setMinimumWidth(40);
    names->addWidget(m_subtitle);
    row->addLayout(names, 1);

    row->addSpacing(Spacing::s);
    m_meter = new MeterBar(0, ColorRoles::of(Palette::memory), MeterBar::levelStyle(), this);
    m_meter->setFixedSize(36, 4);
    m_meter->setMinimumFill(ProcessListView::meterBarWidth(0, 36));
    row->addWidget(m_meter, 0, Qt::AlignVCenter);

    m_size = new TextLabel(QString(), Fonts::withTabularDigits(Fonts::system(TextStyle::callout, QFont::Medium)),
                           ColorRoles::primary(), this);
    m_size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_size->setMinimumWidth(62);
    row->addWidget(m_size, 0, Qt::AlignVCenter);

    m_quit = new QuitButton(this);
    m_quit->installEventFilter(this);
    connect(m_quit, &QAbstractButton::clicked, this, [this] {
        if (!isPartOfSystem())
            Q_EMIT quitRequested(m_group);
    });
    row->addWidget(m_quit, 0, Qt::AlignVCenter);

    refresh();
}

void ProcessRow::setContent(const ProcessGroup& group, double share, const std::optional<ProcessNote>& note)
{
    m_group = group;
    m_share = share;
    m_note = note;
    refresh();
}

void ProcessRow::refresh()
{
    const bool system = isPartOfSystem();
    if (m_icon->property("iconName").toString() != m_group.icon.value_or(QString())) {
        m_icon->setIcon(m_group.icon);
        m_icon->setProperty("iconName", m_group.icon.value_or(QString()));
    }
    m_name->setText(m_group.name);

    const auto subtitle = ProcessListView::subtitle(m_group, m_showsHelperCount);
    if (m_note) {
        m_subtitle->setText(m_note->text);
        m_subtitle->setColorRole(m_note->isWarning ? ColorRoles::of(Palette::warning) : ColorRoles::secondary());
        m_subtitle->setToolTip(QString());
    } else if (subtitle) {
        m_subtitle->setText(*subtitle);
        m_subtitle->setColorRole(ColorRoles::secondary());
        m_subtitle->setToolTip(ProcessListView::systemExplanation(m_group).value_or(*subtitle));
    }
    m_subtitle->setVisible(m_note || subtitle);

    m_meter->setFraction(m_share);
    m_size->setText(ByteFormat::bytes(m_group.footprintBytes));

    m_quit->setEnabled(!system);
    m_quit->setToolTip(system ? QStringLiteral("Part of the system") : QStringLiteral("Quit ") + m_group.name);
    m_quit->setAccessibleName(system ? QString() : QStringLiteral("Quit ") + m_group.name);

    setToolTip(ProcessListView::rowToolTip(m_group, m_showsHelperCount).value_or(QString()));
    setAccessibleName(ProcessListView::accessibilityText(m_group, m_note, m_showsHelperCount));
    // Read as one element, the row carries the quit its hidden button offers;
    // the system's own rows offer none, as their button does not.
    const QString action = system ? QString() : QStringLiteral("Quit ") + m_group.name;
    if (action != m_accessibleQuit) {
        if (!m_accessibleQuit.isEmpty())
            AccessibleTraits::setAction(this, m_accessibleQuit, {});
        if (!action.isEmpty())
            AccessibleTraits::setAction(this, action, [this] {
                if (!isPartOfSystem())
                    Q_EMIT quitRequested(m_group);
            });
        m_accessibleQuit = action;
    }
    m_quit->update();
    QWidget::update();
}

bool ProcessRow::isPartOfSystem() const
{
    return m_group.isPartOfMacOS || ProcessListView::systemExplanation(m_group).has_value();
}

bool ProcessRow::isHighlighted() const
{
    return m_hovering || m_quit->hasFocus();
}

QColor ProcessRow::quitColor() const
{
    if (isHighlighted() && !isPartOfSystem())
        return Palette::critical.in(this);
    return Qt::transparent;
}

QMenu* ProcessRow::makeContextMenu(const std::optional<QString>& applicationLocation)
{
    auto* menu = new QMenu(this);
    if (!isPartOfSystem()) {
        menu->addAction(QStringLiteral("Quit ") + m_group.name, this, [this] { Q_EMIT quitRequested(m_group); });
    }
    if (m_group.isApplication && applicationLocation) {
        menu->addSeparator();
        menu->addAction(QStringLiteral("Show in Folder"), this,
                        [this, path = *applicationLocation] { Q_EMIT revealRequested(path); });
    }
    return menu;
}

void ProcessRow::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    m_quit->update();
    QWidget::update();
    QWidget::enterEvent(event);
}

void ProcessRow::leaveEvent(QEvent* event)
{
    m_hovering = false;
    m_quit->update();
    QWidget::update();
    QWidget::leaveEvent(event);
}

bool ProcessRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_quit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        m_quit->update();
        QWidget::update();
    }
    return QWidget::eventFilter(watched, event);
}

void ProcessRow::paintEvent(QPaintEvent*)
{
    if (!isHighlighted())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Shapes::continuousRoundedRect(rect(), 7), SystemColor::tertiaryFill(Appearance::of(this)));
}

// MARK: - List

ProcessListView::Services ProcessListView::Services::system()
{
    Services services;
    services.terminator = ProcessTerminator::Services::system();
    services.applicationLocation = [](int32_t pid) -> std::optional<QString> {
        const std::optional<RunningApp> app = RunningApps::shared().application(pid);
        return app ? app->entryPath : std::nullopt;
    };
    services.reveal = [](const QString& path) { FileManager::reveal(path); };
    return services;
}

ProcessListView::ProcessListView(const QList<ProcessGroup>& groups, int limit, double rowSpacing, const QString& title,
                                 bool showsHelperCount, double titleIndent, const QHash<int32_t, ProcessNote>& notes,
                                 Services services, QWidget* parent)
    : QWidget(parent)
    , m_groups(groups)
    , m_limit(limit)
    , m_showsHelperCount(showsHelperCount)
    , m_notes(notes)
    , m_services(std::move(services))
{
    const int indent = static_cast<int>(std::lround(titleIndent));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(Spacing::xs);

    m_title = new SectionLabel(title, this);
    m_title->setContentsMargins(indent, 0, indent, 0);
    column->addWidget(m_title);

    m_reading = new TextLabel(emptyText(false), Fonts::system(TextStyle::callout), ColorRoles::secondary(), this);
    m_reading->setWrapping(true);
    m_reading->setContentsMargins(Spacing::none, Spacing::xs, Spacing::none, Spacing::xs);
    column->addWidget(m_reading);

    m_rowColumn = new QVBoxLayout;
    m_rowColumn->setSpacing(static_cast<int>(std::lround(rowSpacing)));
    column->addLayout(m_rowColumn);

    m_errorLine = new QWidget(this);
    auto* errorRow = new QHBoxLayout(m_errorLine);
    errorRow->setContentsMargins(indent, 0, indent, 0);
    errorRow->setSpacing(Spacing::xxs);
    errorRow->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), TextStyle::caption,
                                       ColorRoles::of(Palette::critical), m_errorLine));
    m_errorText = new TextLabel(QString(), Fonts::system(TextStyle::caption), ColorRoles::of(Palette::critical), m_errorLine);
    m_errorText->setWrapping(true);
    errorRow->addWidget(m_errorText, 1);
    column->addWidget(m_errorLine);
    m_errorLine->hide();

    rebuild();
}

void ProcessListView::setGroups(const QList<ProcessGroup>& groups)
{
    if (groups == m_groups)
        return;
    m_groups = groups;
    rebuild();
}

void ProcessListView::setSampled(bool sampled)
{
    if (sampled == m_sampled)
        return;
    m_sampled = sampled;
    m_reading->setText(emptyText(sampled));
}

QString ProcessListView::emptyText(bool sampled)
{
    if (!sampled)
        return QStringLiteral("Reading apps…");
    return QStringLiteral("Nothing running uses more than ") + ByteFormat::bytes(ProcessProbe::footprintFloor)
        + QStringLiteral(" right now.");
}

void ProcessListView::setNotes(const QHash<int32_t, ProcessNote>& notes)
{
    if (notes == m_notes)
        return;
    m_notes = notes;
    rebuild();
}

void ProcessListView::rebuild()
{
    // Rows keep their widgets (and so the pointer's hover) from one sample to the next.
    QHash<int32_t, ProcessRow*> old;
    for (ProcessRow* row : std::as_const(m_rows))
        old.insert(row->group().id, row);
    while (m_rowColumn->count() > 0)
        delete m_rowColumn->takeAt(0);

    QList<ProcessRow*> rows;
    const qsizetype shown = std::min<qsizetype>(m_groups.size(), std::max(0, m_limit));
    const uint64_t first = shown > 0 ? m_groups.first().footprintBytes : 0;
    for (qsizetype i = 0; i < shown; ++i) {
        const ProcessGroup& group = m_groups[i];
        const double rowShare = share(group.footprintBytes, first);
        const std::optional<ProcessNote> note = m_notes.contains(group.id) ? std::optional(m_notes.value(group.id))
                                                                            : std::nullopt;
        ProcessRow* row = old.take(group.id);
        if (row) {
            row->setContent(group, rowShare, note);
        } else {
            row = new ProcessRow(group, rowShare, m_showsHelperCount, note, this);
            connect(row, &ProcessRow::quitRequested, this, &ProcessListView::quit);
            connect(row, &ProcessRow::revealRequested, this, [this](const QString& path) {
                if (m_services.reveal)
                    m_services.reveal(path);
            });
            row->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(row, &QWidget::customContextMenuRequested, this, [this, row](const QPoint& at) {
                const auto location = m_services.applicationLocation && row->group().isApplication
                    ? m_services.applicationLocation(row->group().id)
                    : std::nullopt;
                QMenu* menu = row->makeContextMenu(location);
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->popup(row->mapToGlobal(at));
            });
        }
        m_rowColumn->addWidget(row);
        rows << row;
    }
    qDeleteAll(old);
    m_rows = rows;
    m_reading->setVisible(m_groups.isEmpty());
}

void ProcessListView::quit(const ProcessGroup& group)
{
    if (const auto refused = ProcessTerminator::refusal(group)) {
        setError(refused->message);
        return;
    }
    const ProcessTerminator::Question question = ProcessTerminator::question(group);
    const Alert alert {question.message, question.informative, Alert::Style::warning,
                       {QStringLiteral("Quit"), QStringLiteral("Cancel")}};
    if (AlertPresenter::current().run(alert) != 0) {
        setError(std::nullopt); // a cancelled quit clears the last failure
        return;
    }
    const ProcessTerminator::Outcome outcome = ProcessTerminator::quit(group, m_services.terminator);
    if (outcome.kind == ProcessTerminator::Outcome::Kind::failed)
        setError(outcome.message);
    else
        setError(std::nullopt);
}

void ProcessListView::setError(const std::optional<QString>& message)
{
    m_error = message;
    m_errorText->setText(message.value_or(QString()));
    m_errorLine->setVisible(message.has_value());
}

std::optional<QString> ProcessListView::processCount(const ProcessGroup& group)
{
    const qsizetype members = group.members.size();
    if (members < 2)
        return std::nullopt;
    if (group.isApplication)
        return QString::number(members - 1) + QStringLiteral(" helper") + (members == 2 ? QString() : QStringLiteral("s"));
    return QString::number(members) + QStringLiteral(" processes");
}

std::optional<QString> ProcessListView::systemExplanation(const ProcessGroup& group)
{
    if (auto text = SystemProcesses::text(group))
        return text;
    return group.isPartOfMacOS ? std::optional(managedBySystem) : std::nullopt;
}

std::optional<QString> ProcessListView::subtitle(const ProcessGroup& group, bool showsHelperCount)
{
    if (const auto explanation = systemExplanation(group))
        return QStringLiteral("Part of the system \u00B7 ") + *explanation;
    if (showsHelperCount)
        return processCount(group);
    return std::nullopt;
}

QString ProcessListView::accessibilityText(const ProcessGroup& group, const std::optional<ProcessNote>& note,
                                           bool showsHelperCount)
{
    QString text = group.name + QStringLiteral(", ") + ByteFormat::bytes(group.footprintBytes);
    std::optional<QString> extra;
    if (note)
        extra = note->text;
    else if (const auto sub = subtitle(group, showsHelperCount))
        extra = sub;
    else
        extra = processCount(group);
    if (extra)
        text += QStringLiteral(", ") + *extra;
    return text;
}

std::optional<QString> ProcessListView::rowToolTip(const ProcessGroup& group, bool showsHelperCount)
{
    if (showsHelperCount || systemExplanation(group) || group.isPartOfMacOS)
        return std::nullopt;
    const auto count = processCount(group);
    if (!count)
        return std::nullopt;
    return group.name + QStringLiteral(" and ") + *count;
}

double ProcessListView::share(uint64_t bytes, uint64_t firstBytes)
{
    return double(bytes) / std::max(1.0, double(firstBytes));
}

double ProcessListView::meterBarWidth(double share, double trackWidth)
{
    return std::max(3.0, trackWidth * std::clamp(share, 0.0, 1.0));
}

} // namespace sprylo
