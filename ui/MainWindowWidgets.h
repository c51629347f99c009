#pragma once
// Small widgets of the main window that Qt has no direct counterpart for.
#include <QCheckBox>
#include <QLabel>
#include <QWidget>

class QLineEdit;
class QToolButton;

// A check box holding 0 (unchecked), 1 (checked) or 2 (grey). Only the program
// sets the grey state; a click toggles between checked and unchecked.
class CheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit CheckBox(QWidget* parent = nullptr);
    int Value() const;
    void SetValue(int value);

protected:
    void nextCheckState() override;
};

// An up-down control bound to a text box: each step reads the number in the
// box, moves it by Increment within Min..Max and writes it back.
class UpDown : public QWidget {
    Q_OBJECT
public:
    UpDown(QLineEdit* buddy, QWidget* parent = nullptr);
    int Min = 0;
    int Max = 9999999;
    int Increment = 1;
    int Value() const { return mValue; }
    void Step(int direction);
    QToolButton* upButton() const { return mUp; }
    QToolButton* downButton() const { return mDown; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* mBuddy;
    QToolButton* mUp;
    QToolButton* mDown;
    int mValue = 0;
};

// A label drawn as a dividing line, with its caption (if any) at the start.
class DividerLabel : public QLabel {
    Q_OBJECT
public:
    explicit DividerLabel(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
