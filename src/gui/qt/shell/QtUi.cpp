/*
 * Implements the program's window-system interfaces on Qt. A check timer maps any 64-bit interval
 * onto a QTimer, and one shared helper builds all the modal message boxes. A wait spins a local
 * event loop, delayed calls run on single-shot timers, and local pages open with the desktop's
 * handler. DisplayText turns every text shown in a box into LF-only line breaks.
 */
#include "gui/qt/shell/QtUi.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QMessageBox>
#include <QUrl>

#include <climits>
#include <utility>

namespace gui::qt {

QString DisplayText(const std::u16string& text)
{
    QString shown = ToQString(text);
    // CR LF must be replaced first: replacing lone CRs first would turn "a\r\nb" into "a\n\nb",
    // with an extra empty line.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

// ---------------------------------------------------------------------------------------
// The check timer.

QtCheckTimer::QtCheckTimer(std::int64_t milliseconds, std::function<void()> onTick, QObject* parent)
    : QObject(parent), m_interval(milliseconds), m_onTick(std::move(onTick))
{
    // A coarse timer lets the system batch this wake-up with others, and a balance check does not
    // need millisecond accuracy.
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_onTick)
            m_onTick();
    });
}

bool QtCheckTimer::isRunnable(std::int64_t milliseconds)
{
    // For example, 0 and -1000 give false and 60000 gives true. 2147483648 (INT_MAX + 1) also
    // gives false, because QTimer::start takes an int.
    return milliseconds > 0 && milliseconds <= INT_MAX;
}

void QtCheckTimer::arm()
{
    // Calling start on an active QTimer restarts its count. A silent interval stops a timer that
    // was counting, so no stale tick can arrive.
    if (isRunnable(m_interval))
        m_timer.start(static_cast<int>(m_interval));
    else
        m_timer.stop();
}

void QtCheckTimer::start()
{
    arm();
}

void QtCheckTimer::setInterval(std::int64_t milliseconds)
{
    // An unchanged interval keeps the current count instead of starting it over; restart() below
    // always starts over.
    if (milliseconds == m_interval)
        return;
    m_interval = milliseconds;
    arm();
}

void QtCheckTimer::restart(std::int64_t milliseconds)
{
    m_interval = milliseconds;
    arm();
}

// ---------------------------------------------------------------------------------------
// Message boxes.

namespace {

// A box owned by the main window while it is shown (so it stands over it); otherwise a
// free box in the middle of the screen. Either way it stays above other windows, as the
// main window does.
int runBox(QWidget* owner, QMessageBox::Icon icon, const QString& caption, const QString& text,
           QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton,
           QMessageBox::StandardButton escapeButton, const QString& informativeText = {})
{
    // m_owner is a QPointer, so an owner that has been destroyed arrives here as null and the box
    // is shown free.
    QWidget* parent = owner && owner->isVisible() ? owner : nullptr;
    QMessageBox box(icon, caption, text, buttons, parent);
    box.setInformativeText(informativeText);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.setWindowModality(Qt::ApplicationModal);
    // Plain text, so characters that look like markup in a message are shown exactly as written.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(defaultButton);
    box.setEscapeButton(escapeButton);
    // The answers in the user's language; the plain box keeps its "OK".
    const std::pair<QMessageBox::StandardButton, const char16_t*> answers[] = {
        {QMessageBox::Yes, u"Да"}, {QMessageBox::No, u"Нет"}, {QMessageBox::Cancel, u"Отмена"}};
    for (const auto& [button, answer] : answers)
        if (QAbstractButton* b = box.button(button))
            b->setText(QString::fromUtf16(answer));
    // exec() blocks in the box's own event loop until it closes, and returns the standard button
    // that ended it.
    return box.exec();
}

} // namespace

MessageBoxDialogs::MessageBoxDialogs(QString title, QWidget* owner)
    : m_title(std::move(title)), m_owner(owner)
{
}

void MessageBoxDialogs::showMessage(const std::u16string& text)
{
    runBox(m_owner, QMessageBox::NoIcon, m_title, DisplayText(text), QMessageBox::Ok, QMessageBox::Ok,
           QMessageBox::Ok);
}

void MessageBoxDialogs::showMessageWithNote(const std::u16string& text, const std::u16string& note)
{
    runBox(m_owner, QMessageBox::NoIcon, m_title, DisplayText(text), QMessageBox::Ok, QMessageBox::Ok,
           QMessageBox::Ok, DisplayText(note));
}

Dialogs::Answer MessageBoxDialogs::askYesNoCancel(const std::u16string& caption, const std::u16string& text)
{
    const int result = runBox(m_owner, QMessageBox::Question, ToQString(caption), DisplayText(text),
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes,
                              QMessageBox::Cancel);
    switch (result) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Cancel:
        return Answer::Cancel;
    // Any result other than the three buttons reads as Closed.
    default:
        return Answer::Closed;
    }
}

void MessageBoxDialogs::showError(const std::u16string& text)
{
    runBox(m_owner, QMessageBox::Critical, m_title, DisplayText(text), QMessageBox::Ok, QMessageBox::Ok,
           QMessageBox::Ok);
}

// ---------------------------------------------------------------------------------------
// Waiting, later calls, the browser.

Wait EventLoopWait()
{
    return [](std::chrono::milliseconds duration) {
        // A local loop rather than sleeping: the window repaints, timers tick and other
        // commands can run to their end inside the wait.
        QEventLoop loop;
        // The timer is tied to the loop, so it goes away with the loop; quit ends exec() once the
        // duration has passed.
        QTimer::singleShot(duration, &loop, &QEventLoop::quit);
        loop.exec();
    };
}

// With no context, the calls hang on the application object and so live as long as the
// application.
QtScheduler::QtScheduler(QObject* context) : m_context(context ? context : QCoreApplication::instance())
{
}

void QtScheduler::callLater(std::chrono::milliseconds delay, std::function<void()> function)
{
    // The context object is gone, or there was no application object: the call is dropped.
    if (!m_context)
        return;
    QTimer::singleShot(delay, m_context.data(), std::move(function));
}

PageOpener SystemPageOpener()
{
    // Returns whether the handler accepted the URL. The path becomes a file: URL, so it is opened
    // as a local file, never as a web address.
    return [](const std::u16string& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(ToQString(path))); };
}

} // namespace gui::qt
