#include "gui/qt/HistoryWindow.h"

#include "gui/qt/Pictures.h"
#include "gui/qt/shell/QtUi.h"
#include "gui/qt/shell/QuietIdle.h"
#include "platform/Ui.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace gui::qt {

namespace {

using history::ChartInk;

QColor inkColour(ChartInk ink)
{
    switch (ink) {
    case ChartInk::Grid: return QColor(0xe0, 0xe4, 0xe8);
    case ChartInk::Axis: return QColor(0x5a, 0x6b, 0x7b);
    case ChartInk::Balance: return QColor(0x2c, 0x6a, 0x94);
    case ChartInk::Rise: return QColor(0x3a, 0x9a, 0x4a);
    case ChartInk::Marker: return QColor(0xc0, 0x39, 0x2b);
    }
    return Qt::black;
}

// Line widths in device pixels: the balance twice as strong as the rest.
int inkWidth(ChartInk ink, qreal ratio)
{
    const int unit = std::max(1, int(std::lround(ratio)));
    return ink == ChartInk::Balance ? 2 * unit : unit;
}

QString objectNameOf(history::ChartRange range)
{
    switch (range) {
    case history::ChartRange::Week: return QStringLiteral("weekRange");
    case history::ChartRange::Month: return QStringLiteral("monthRange");
    case history::ChartRange::Quarter: return QStringLiteral("quarterRange");
    case history::ChartRange::Year: return QStringLiteral("yearRange");
    case history::ChartRange::All: return QStringLiteral("allRange");
    }
    return {};
}

QString textOf(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

} // namespace

SavePathChooser FileDialogSavePath()
{
    return [](QWidget* parent, const QString& suggested) -> std::optional<QString> {
        const QString path = QFileDialog::getSaveFileName(parent, textOf(history::kSaveCsvCaption),
                                                          QDir::home().filePath(suggested),
                                                          QStringLiteral("CSV (*.csv)"));
        if (path.isEmpty())
            return std::nullopt;
        return path;
    };
}

// --- The chart ------------------------------------------------------------------------

HistoryChartView::HistoryChartView(const history::HistoryBrowser& browser, QWidget* parent)
    : QWidget(parent), m_browser(browser)
{
    setObjectName(QStringLiteral("chart"));
    setMouseTracking(true);
    setMinimumSize(420, 220);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QFont HistoryChartView::chartFont() const
{
    // The widget's font at the device's pixels: the painter draws in device pixels.
    QFont scaled = font();
    scaled.setPixelSize(std::max(1, int(std::lround(QFontInfo(font()).pixelSize() * devicePixelRatioF()))));
    return scaled;
}

history::ChartFrame HistoryChartView::frame() const
{
    const qreal ratio = devicePixelRatioF();
    const QFontMetrics metrics(chartFont());
    return history::ChartFrame{
        .width = int(std::lround(width() * ratio)),
        .height = int(std::lround(height() * ratio)),
        .charWidth = std::max(1, metrics.horizontalAdvance(QLatin1Char('0'))),
        .lineHeight = std::max(1, metrics.height()),
    };
}

void HistoryChartView::modelChanged()
{
    m_hit.reset();
    emit pointed(QString());
    update();
}

void HistoryChartView::paintEvent(QPaintEvent*)
{
    const qreal ratio = devicePixelRatioF();
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    painter.scale(1 / ratio, 1 / ratio);
    m_picture = m_browser.draw(frame());

    // Lines are level or upright on whole device pixels: drawn without smoothing, sharp.
    painter.setRenderHint(QPainter::Antialiasing, false);
    auto drawLine = [&](const history::ChartLine& line) {
        QPen pen(inkColour(line.ink), inkWidth(line.ink, ratio));
        pen.setCapStyle(Qt::SquareCap);
        painter.setPen(pen);
        painter.drawLine(line.x1, line.y1, line.x2, line.y2);
    };
    // The grid under everything, the balance over it.
    for (const history::ChartLine& line : m_picture.lines)
        if (line.ink != ChartInk::Balance)
            drawLine(line);
    for (const history::ChartLine& line : m_picture.lines)
        if (line.ink == ChartInk::Balance)
            drawLine(line);

    painter.setRenderHint(QPainter::Antialiasing, true);
    const int radius = std::max(3, int(std::lround(3 * ratio)));
    auto drawDot = [&](int x, int y, ChartInk ink) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(inkColour(ink));
        painter.drawEllipse(QPoint(x, y), radius, radius);
    };
    for (const history::ChartDot& dot : m_picture.dots)
        drawDot(dot.x, dot.y, dot.ink);

    const QFont font = chartFont();
    const QFontMetrics metrics(font);
    painter.setFont(font);
    painter.setPen(palette().color(QPalette::Text));
    for (const history::ChartLabel& label : m_picture.labels) {
        const QString text = textOf(label.text);
        const int width = metrics.horizontalAdvance(text);
        int x = label.x;
        if (label.anchor == history::ChartAnchor::Center)
            x -= width / 2;
        else if (label.anchor == history::ChartAnchor::Right)
            x -= width;
        painter.drawText(QPoint(x, label.y + (metrics.ascent() - metrics.descent()) / 2), text);
    }

    if (m_hit) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        drawLine({m_hit->x, m_picture.plot.top, m_hit->x, m_picture.plot.bottom, ChartInk::Marker});
        painter.setRenderHint(QPainter::Antialiasing, true);
        if (m_hit->kopecks)
            drawDot(m_hit->x, m_hit->y, ChartInk::Marker);
    }
}

void HistoryChartView::point(double logicalX)
{
    m_hit = m_browser.hitTest(frame(), int(std::lround(logicalX * devicePixelRatioF())));
    emit pointed(m_hit ? textOf(m_hit->text) : QString());
    update();
}

void HistoryChartView::mouseMoveEvent(QMouseEvent* event)
{
    point(event->position().x());
}

void HistoryChartView::mousePressEvent(QMouseEvent* event)
{
    point(event->position().x());
}

void HistoryChartView::leaveEvent(QEvent*)
{
    m_hit.reset();
    update();
}

// --- The window -----------------------------------------------------------------------

HistoryWindow::HistoryWindow(std::unique_ptr<history::HistoryBrowser> browser, Dialogs& dialogs,
                             SavePathChooser choosePath, QWidget* parent)
    : QWidget(parent, Qt::Window), m_browser(std::move(browser)), m_dialogs(dialogs), m_choosePath(std::move(choosePath))
{
    setObjectName(QStringLiteral("historyWindow"));
    setWindowTitle(textOf(history::kHistoryWindowCaption));
    setWindowIcon(ProgramIcon());
    setAttribute(Qt::WA_DeleteOnClose);

    auto* layout = new QVBoxLayout(this);
    auto* ranges = new QHBoxLayout;
    auto* group = new QButtonGroup(this);
    for (const history::ChartRangeChoice& choice : history::kChartRanges) {
        auto* button = new QRadioButton(textOf(choice.label), this);
        button->setObjectName(objectNameOf(choice.range));
        group->addButton(button);
        ranges->addWidget(button);
        m_ranges[choice.range] = button;
        const history::ChartRange range = choice.range;
        connect(button, &QRadioButton::toggled, this, [this, range](bool on) {
            if (on && m_browser->range() != range) {
                m_browser->choose(range);
                showModel();
            }
        });
    }
    ranges->addStretch();
    layout->addLayout(ranges);

    m_chart = new HistoryChartView(*m_browser, this);
    layout->addWidget(m_chart, 1);
    m_pointer = new QLabel(this);
    m_pointer->setObjectName(QStringLiteral("pointerLabel"));
    layout->addWidget(m_pointer);
    connect(m_chart, &HistoryChartView::pointed, m_pointer, &QLabel::setText);
    m_totals = new QLabel(this);
    m_totals->setObjectName(QStringLiteral("totalsLabel"));
    layout->addWidget(m_totals);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_save = new QPushButton(textOf(history::kSaveCsvCaption), this);
    m_save->setObjectName(QStringLiteral("saveCsvButton"));
    connect(m_save, &QPushButton::clicked, this, &HistoryWindow::saveCsv);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);

    resize(640, 440);
    m_ranges.at(m_browser->range())->setChecked(true);
    reload();
}

HistoryWindow::~HistoryWindow() = default;

void HistoryWindow::reload()
{
    m_browser->reload();
    showModel();
}

void HistoryWindow::choose(history::ChartRange range)
{
    m_ranges.at(range)->setChecked(true);
}

void HistoryWindow::showModel()
{
    QStringList lines;
    for (const std::u16string& line : m_browser->totals())
        lines << ToQString(line);
    m_totals->setText(lines.join(QLatin1Char('\n')));
    m_chart->modelChanged();
}

void HistoryWindow::saveCsv()
{
    const std::optional<QString> path = m_choosePath(this, ToQString(m_browser->suggestedCsvName()));
    if (!path)
        return;
    const std::u16string failure = m_browser->saveCsv(FromQString(*path));
    if (!failure.empty())
        m_dialogs.showError(failure);
}

// --- The one window -------------------------------------------------------------------

HistoryWindows::HistoryWindows(Dialogs& dialogs, SavePathChooser choosePath)
    : m_dialogs(dialogs), m_choosePath(std::move(choosePath))
{
}

HistoryWindows::~HistoryWindows()
{
    delete m_window.data();
}

void HistoryWindows::showHistory()
{
    if (!m_window) {
        if (!m_source)
            return;
        m_window = new HistoryWindow(m_source(), m_dialogs, m_choosePath);
        // Once it is gone, so is what it took: the heap's free pages and the style's
        // pixmaps go back to the system (the main window draws its own again when shown).
        QObject::connect(m_window, &QObject::destroyed, [] {
            QTimer::singleShot(0, [] {
                QPixmapCache::clear();
                TrimWorkingSet();
            });
        });
    }
    if (m_window->isMinimized())
        m_window->showNormal();
    else
        m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void HistoryWindows::historyChanged()
{
    if (m_window)
        m_window->reload();
}

} // namespace gui::qt
