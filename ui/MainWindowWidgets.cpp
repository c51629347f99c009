/*
 * Implements three small widgets: a check box whose numeric value maps 0, 1 and 2 to unchecked,
 * checked and grey; an up-down pair of arrow buttons that steps the number in a line edit; and a
 * label painted as a caption followed by a two-tone horizontal rule. The up-down keeps its own
 * last value but rereads the line edit's text at each step, so a number typed in the box counts
 * before the step. It also filters the line edit's key presses, so Up and Down work from inside
 * the box.
 */
#include "MainWindowWidgets.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>
#include <QVBoxLayout>

CheckBox::CheckBox(QWidget* parent) : QCheckBox(parent) {}

int CheckBox::Value() const
{
    // Only checked and partially checked are mapped; any other state reads as 0.
    switch (checkState()) {
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    default: return 0;
    }
}

void CheckBox::SetValue(int value)
{
    // Values other than 1 and 2, such as 5 or -1, leave the box unchecked.
    setCheckState(value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
}

void CheckBox::nextCheckState()
{
    // Replaces the tristate cycle so a click never reaches grey: from grey the box goes to
    // checked, and from checked it goes to unchecked.
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

UpDown::UpDown(QLineEdit* buddy, QWidget* parent) : QWidget(parent), mBuddy(buddy)
{
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    // Each button gets half the line edit's preferred height, but never less than 8 pixels, so the
    // stacked pair is about as tall as the box.
    const int half = qMax(8, buddy->sizeHint().height() / 2);
    for (auto** button : {&mUp, &mDown}) {
        *button = new QToolButton(this);
        (*button)->setArrowType(button == &mUp ? Qt::UpArrow : Qt::DownArrow);
        (*button)->setAutoRepeat(true);
        (*button)->setFocusPolicy(Qt::NoFocus);
        (*button)->setFixedSize(18, half);
        box->addWidget(*button);
    }
    connect(mUp, &QToolButton::clicked, this, [this] { Step(1); });
    connect(mDown, &QToolButton::clicked, this, [this] { Step(-1); });
    buddy->installEventFilter(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void UpDown::Step(int direction)
{
    bool ok = false;
    // A number typed in the box, clamped to Min..Max, replaces the held value; text that does not
    // parse keeps the last value. With Min 0, Max 10, Increment 3 and the box showing 9, Up gives
    // 12, which is clamped to 10.
    const qlonglong typed = mBuddy->text().trimmed().toLongLong(&ok);
    if (ok)
        mValue = static_cast<int>(qBound(qlonglong(Min), typed, qlonglong(Max)));
    mValue = qBound(Min, mValue + direction * Increment, Max);
    mBuddy->setText(QString::number(mValue));
}

bool UpDown::eventFilter(QObject* watched, QEvent* event)
{
    // The arrow keys in the box work the control, as with a buddy up-down.
    if (watched == mBuddy && event->type() == QEvent::KeyPress && isEnabled()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Step(key == Qt::Key_Up ? 1 : -1);
            // Returning true keeps the key from also reaching the line edit.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

DividerLabel::DividerLabel(QWidget* parent) : QLabel(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize DividerLabel::sizeHint() const
{
    const int h = qMax(fontMetrics().height(), 8);
    return {QLabel::sizeHint().width() + 40, h};
}

QSize DividerLabel::minimumSizeHint() const
{
    return {20, sizeHint().height()};
}

void DividerLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QRect r = contentsRect();
    int lineStart = r.left();
    if (!text().isEmpty()) {
        // Ampersands are removed so the drawn caption and its measured width agree.
        const QString shown = QString(text()).remove(QLatin1Char('&'));
        style()->drawItemText(&p, r, Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(), shown,
                              foregroundRole());
        // The rule starts 6 pixels after the caption ends.
        lineStart += fontMetrics().horizontalAdvance(shown) + 6;
    }
    if (lineStart >= r.right())
        return;
    const int y = r.center().y();
    // A Mid line with a Light line one pixel below it gives an etched look.
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(lineStart, y, r.right(), y);
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(lineStart, y + 1, r.right(), y + 1);
}
