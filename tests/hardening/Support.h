#pragma once
// Shared pieces of the fault and limit tests: projects over a folder, the
// records a run reports, and their passage out of a child process.
#include "Child.h"
#include "ErrorLog.h"
#include "Fixtures.h"
#include "Project.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace hardening {

// A scratch folder with a folder of documents and a folder for the error log.
struct Scratch {
    QTemporaryDir dir;
    Scratch()
    {
        QDir(dir.path()).mkpath(QStringLiteral("docs"));
        QDir(dir.path()).mkpath(QStringLiteral("log"));
        SetErrorLogFolder(path(QStringLiteral("log")));
    }
    ~Scratch() { SetErrorLogFolder({}); }
    QString path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
    QString doc(const QString& name) const { return path(QStringLiteral("docs/") + name); }
    QString log() const { return QString::fromUtf8(ReadAll(path(QStringLiteral("log/Errors.Log")))); }
};

// A project that replaces `find` in slides and notes of every deck under the folder.
inline std::shared_ptr<Project> deckProject(const QString& folder, const QString& find = QStringLiteral("Acme"),
                                            const QString& replace = QStringLiteral("Zenith"))
{
    auto p = std::make_shared<Project>();
    p->options->FileToProcessSourceType = 0;
    p->options->FileToProcessFolderPath = folder;
    p->options->ComaSepAllowedExtensions = QStringLiteral("*.pptx");
    p->options->Include_Subfolders = true;
    auto o = std::make_shared<OptionSetting>();
    o->InSlides = true;
    o->InNotes = true;
    p->FindAndReplaceList->Add(find, replace, o, p);
    return p;
}

// One document as a run reported it.
struct Outcome {
    QString name; // file name
    int status = -1;
    int replaced = 0; // over every item and location
    QString error;
};

// Collects what a run reports; `before` runs at every BeforFileProcess.
struct Reports : ProjectEvents {
    Project& project;
    std::vector<Outcome> outcomes;
    std::function<void(const QString&)> before;
    explicit Reports(Project& p) : project(p) { project.Subscribe(this); }
    ~Reports() override { project.Unsubscribe(this); }
    void BeforFileProcess(const QString& path) override
    {
        if (before)
            before(path);
    }
    void AfterFileProcess(const std::shared_ptr<CounterStatuses>& s) override
    {
        Outcome o;
        o.name = QFileInfo(s->FileName).fileName();
        o.status = s->FileStausAfterProcess;
        o.error = s->mError;
        for (const auto& item : *s)
            for (int l = 0; l < kLocationCount; ++l)
                o.replaced += std::max(0, item->Count(static_cast<Location>(l)));
        outcomes.push_back(o);
    }
    // One line per document, for the way out of a child.
    QByteArray serialize() const
    {
        QByteArray out;
        for (const Outcome& o : outcomes)
            out += (o.name + QLatin1Char('\t') + QString::number(o.status) + QLatin1Char('\t')
                    + QString::number(o.replaced) + QLatin1Char('\t') + QString(o.error).replace(QLatin1Char('\n'), QLatin1Char(' ')))
                       .toUtf8()
                + '\n';
        return out;
    }
};

inline std::vector<Outcome> parseOutcomes(const QByteArray& report)
{
    std::vector<Outcome> out;
    for (const QByteArray& line : report.split('\n')) {
        if (line.isEmpty())
            continue;
        const QList<QByteArray> f = line.split('\t');
        if (f.size() < 4)
            continue;
        out.push_back({QString::fromUtf8(f[0]), f[1].toInt(), f[2].toInt(), QString::fromUtf8(f.mid(3).join('\t'))});
    }
    return out;
}

// Runs a replacement over the project's folder in a child; the outcomes and the child's figures.
inline ChildResult replaceInChild(const std::function<std::shared_ptr<Project>()>& make,
                                  const std::function<void(const QString&)>& before = {}, ChildOptions options = {},
                                  int timeoutMs = 60000)
{
    return RunChild(
        [&] {
            auto project = make();
            Reports reports(*project);
            reports.before = before;
            project->GetFileToProcessFileCount();
            project->Replacement();
            return reports.serialize();
        },
        options, timeoutMs);
}

// The memory target, checked where resident memory means something.
inline void expectWithinMemory(const ChildResult& r, const char* what)
{
    ::testing::Test::RecordProperty(std::string(what) + " peak KB", std::to_string(r.maxRssKb));
    std::printf("  %-44s peak %6.1f MB  %5.2f s\n", what, r.maxRssKb / 1024.0, r.seconds);
    if (!kAddressSanitizer) {
        EXPECT_LT(r.maxRssKb, kMemoryTargetKb) << what << ": " << r.describe().toStdString();
    }
}

} // namespace hardening
