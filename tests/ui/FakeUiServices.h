#pragma once
// Window services that answer without a modal window, a private user
// environment and the small helpers that the window tests share.
#include "UiServices.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QRadioButton>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>

#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

struct FakeMessage {
    QString text;
    UiServices::Buttons buttons;
    UiServices::Icon icon;
    QString title;
};

class FakeUiServices : public UiServices {
public:
    QList<FakeMessage> messages;
    QList<Answer> answers; // taken from the front; Ok / Yes when empty
    QStringList openedPaths;
    QStringList openedUrls;
    bool openResult = true;
    bool openThrows = false; // the desktop call itself fails
    QString folderToChoose;
    QString lastBrowseStart;
    QString clipboard;
    QList<FileDialogRequest> fileRequests;
    QString fileToChoose;

    Answer Message(QWidget*, const QString& text, Buttons buttons, Icon icon, const QString& title) override
    {
        messages.append({text, buttons, icon, title});
        if (!answers.isEmpty())
            return answers.takeFirst();
        return buttons == Buttons::Ok || buttons == Buttons::OkCancel ? Answer::Ok : Answer::Yes;
    }
    QString FileDialog(QWidget*, const FileDialogRequest& request) override
    {
        fileRequests.append(request);
        return fileToChoose;
    }
    QString BrowseForFolder(QWidget*, const QString&, const QString& start) override
    {
        lastBrowseStart = start;
        return folderToChoose;
    }
    void SetClipboardText(const QString& text) override { clipboard = text; }
    bool OpenPath(const QString& path) override
    {
        if (openThrows)
            throw std::runtime_error("Automation error");
        openedPaths << path;
        return openResult;
    }
    bool OpenUrl(const QString& url) override
    {
        openedUrls << url;
        return openResult;
    }
};

// Points HOME and the XDG folders at a temporary folder, so that no test
// touches the real user's files.
class PrivateUserEnvironment {
public:
    PrivateUserEnvironment()
    {
        home = dir.path() + QStringLiteral("/home");
        QDir().mkpath(home);
        QDir().mkpath(dir.path() + QStringLiteral("/runtime"));
        QFile::setPermissions(dir.path() + QStringLiteral("/runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("HOME", home.toUtf8());
        qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
        qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/.cache")).toUtf8());
        qputenv("XDG_RUNTIME_DIR", (dir.path() + QStringLiteral("/runtime")).toUtf8());
    }
    QString dataHome() const { return home + QStringLiteral("/.local/share"); }

    QTemporaryDir dir;
    QString home;
};

// The entries of the error log in `folder`, one a line; the log goes with them,
// so that the next test starts without it.
inline QStringList TakeErrorLog(const QString& folder)
{
    QFile log(folder + QStringLiteral("/Errors.Log"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    const QStringList entries = QString::fromUtf8(log.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    log.remove();
    return entries;
}

// Writes `bytes` as the whole file at `path`.
inline void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The whole file at `path`; empty when it cannot be read.
inline QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The offscreen platform warns about every window it shows; the rest of the
// messages still go through.
inline void MuteOffscreenWarnings()
{
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (!text.startsWith(QLatin1String("This plugin does not support")))
            previous(type, context, text);
    });
}

// A click where a user clicks: on the indicator of an option or check box
// (those widgets are wider than what they draw), else on the button's face.
inline void ClickButton(QAbstractButton* button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    const auto element = qobject_cast<QRadioButton*>(button) ? QStyle::SE_RadioButtonIndicator
                         : qobject_cast<QCheckBox*>(button)  ? QStyle::SE_CheckBoxIndicator
                                                             : QStyle::SE_PushButtonContents;
    QTest::mouseClick(button, Qt::LeftButton, {}, button->style()->subElementRect(element, &option, button).center());
}

// A click on the tab `index` of `tabs`.
inline void ClickTab(QTabWidget* tabs, int index)
{
    QTabBar* bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}
