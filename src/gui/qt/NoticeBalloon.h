#pragma once
// The program's own notice balloon, for a desktop with neither a notification service nor
// a tray that shows balloons: a small always-on-top box in the bottom right corner of the
// primary screen's work area with the program icon and the text. It never takes the focus,
// closes after its time-out or on a click, and leaves no timer running once closed.

#include <QIcon>
#include <QTimer>
#include <QWidget>

class QLabel;

namespace gui::qt {

class NoticeBalloon : public QWidget {
    Q_OBJECT
public:
    explicit NoticeBalloon(const QIcon& icon);

    // Shows text (lines separated by LF) for timeoutMs; a notice replaces the one shown.
    void showNotice(const QString& text, int timeoutMs);
    QString text() const;

    // Bottom right in the area, 8 pixels from its edges.
    static QPoint placeIn(const QRect& area, const QSize& size);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_text = nullptr;
    QTimer m_timeout;
};

} // namespace gui::qt
