// Speed and memory of a batch run: generates a corpus of decks, measures the
// I/O floor on it (copying every deck and inflating every XML part), then a
// search and a replacement of ten items over all 14 locations through Project.
//
//   qv_bench [--decks N] [--slides N] [--dir PATH] [--keep] [--search-only | --replacement-only] [--rounds N]
//   qv_bench --large-deck N [...]   one ordinary deck of N rich slides instead of the corpus
//
// Every figure is the best of N rounds (3 by default).
//
// The window case compares the engine alone with the same job started from the
// main window (offscreen, with the program's yield), in one process:
//
//   qv_bench --window [--corpus many | list] [--search-only | --replacement-only] [--rounds N]
//                     [--decks N] [--folders N] [--list-decks N] [--items N] [--slides N] [--dir PATH] [--keep]
//
// "many": 3000 decks in 30 subfolders, one item; "list": 300 decks, a list file
// of 200 items (--items), found in every deck. Decks have 10 slides (--slides).
// Each corpus gets a search and a replacement with backups, all 14 locations,
// exact counts; every job starts from the decks as generated. Printed per job,
// the best of N rounds (3 by default): both times, elapsed and processor, their
// ratios; the highest peak memory of each, the longest gap between two repaints
// of the progress window, and whether the window's result trees agree with the engine.
#include "DeckBuilder.h"
#include "ErrorLog.h"
#include "FakeUiServices.h"
#include "Fixtures.h"
#include "General.h"
#include "presentation/PowerPoint.h"
#include "Project.h"
#include "WindowYield.h"
#include "frmMain.h"
#include "frmProcessingDocuments.h"
#include "modMain.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <zip.h>

namespace {

struct Counter : ProjectEvents {
    int documents = 0;
    int changed = 0;
    int unchanged = 0;
    int failed = 0;
    QString firstError;
    void AfterFileProcess(const std::shared_ptr<CounterStatuses>& s) override
    {
        ++documents;
        if (s->FileStausAfterProcess == 1)
            ++changed;
        if (s->FileStausAfterProcess == 2)
            ++unchanged;
        if (s->FileStausAfterProcess == 0) {
            ++failed;
            if (firstError.isEmpty())
                firstError = s->FileName + QStringLiteral(": ") + s->mError;
        }
    }
};

// Processor time of this process (user and system), in seconds.
double cpuSeconds()
{
    rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

struct Timing {
    double wall = 0;
    double cpu = 0;
};

template <class F>
Timing measure(F&& f)
{
    QElapsedTimer t;
    t.start();
    const double c0 = cpuSeconds();
    f();
    return {t.elapsed() / 1000.0, cpuSeconds() - c0};
}

long peakKb()
{
    rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

fixturedeck::DeckSpec corpusDeck(int index, int slides, const QByteArray& picture)
{
    fixturedeck::DeckSpec d;
    for (int i = 1; i <= slides; ++i) {
        fixturedeck::SlideSpec s;
        s.title = QStringLiteral("Acme Widget roadmap %1, part %2").arg(index).arg(i);
        s.body = QStringLiteral("The Widget 2023 plan for Q3\nContact sales@acme.example for the Gizmo price list\n"
                                "Milestones of FY2023 and the Northwind rollout\nOwner: Contoso team");
        s.footer = QStringLiteral("Acme Confidential 2023");
        s.textBoxes = {QStringLiteral("Widget sales grew in Q3 2023"), QStringLiteral("Source: Northwind research")};
        s.autoShapes = {QStringLiteral("Gizmo")};
        s.notes = QStringLiteral("Speaker notes: mention the Acme Widget launch and the Q3 2023 numbers.");
        s.hyperlinks = {QStringLiteral("http://old.acme.example/widget/%1").arg(i)};
        if (i % 10 == 1)
            s.oleLink = QStringLiteral("/srv/share/acme/budget-2023.xlsx");
        s.master = i % 7 == 0 ? 2 : 1;
        s.picture = i == 1;
        d.slides.append(s);
    }
    d.master1Text = QStringLiteral("Acme corporate template 2023");
    d.master2Text = QStringLiteral("Acme section template");
    d.notesMasterHeader = QStringLiteral("Acme internal");
    d.notesMasterFooter = QStringLiteral("Widget programme 2023");
    d.handoutText = QStringLiteral("Acme handout");
    d.title = QStringLiteral("Acme Widget roadmap 2023");
    d.subject = QStringLiteral("Widget");
    d.author = QStringLiteral("Contoso");
    d.company = QStringLiteral("Acme Corporation");
    d.keywords = QStringLiteral("widget; roadmap; 2023");
    d.custom = {{QStringLiteral("Client"), QStringLiteral("lpwstr"), QStringLiteral("Acme")},
                {QStringLiteral("Project"), QStringLiteral("lpwstr"), QStringLiteral("Widget 2023")},
                {QStringLiteral("Revision"), QStringLiteral("i4"), QStringLiteral("3")}};
    d.picture = picture;
    return d;
}

// Copies every deck and inflates every XML part: what any run must at least do.
void ioFloor(const QStringList& decks, const QString& scratch)
{
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (const QString& path : decks) {
        // A plain copy through user space, as any program that rewrites a deck
        // must read and write it; a file of its own for each, as a run writes
        // each deck anew (rewriting one file would spare the disk the writes).
        const QByteArray copy = QFile::encodeName(scratch + QLatin1Char('/') + QFileInfo(path).fileName());
        const int in = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        const int out = ::open(copy.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (in < 0 || out < 0)
            std::fprintf(stderr, "copy failed: %s\n", qPrintable(path));
        ssize_t got = 0;
        while (in >= 0 && out >= 0 && (got = ::read(in, buffer.data(), static_cast<size_t>(buffer.size()))) > 0)
            if (::write(out, buffer.constData(), static_cast<size_t>(got)) != got)
                std::fprintf(stderr, "copy failed: %s\n", qPrintable(path));
        if (in >= 0)
            ::close(in);
        if (out >= 0)
            ::close(out);
        int err = 0;
        zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
        if (!z)
            continue;
        const zip_int64_t n = zip_get_num_entries(z, 0);
        for (zip_int64_t i = 0; i < n; ++i) {
            const char* name = zip_get_name(z, static_cast<zip_uint64_t>(i), 0);
            const QByteArray nm(name ? name : "");
            if (!nm.endsWith(".xml") && !nm.endsWith(".rels"))
                continue;
            zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
            if (!f)
                continue;
            while (zip_fread(f, buffer.data(), static_cast<zip_uint64_t>(buffer.size())) > 0) {
            }
            zip_fclose(f);
        }
        zip_discard(z);
    }
}

// ---------------------------------------------------------------- window case

// Peak resident memory since the last reset: writing "5" to clear_refs sets the
// high-water mark (VmHWM) back to the present resident size. The heap that an
// earlier part freed goes back to the system first, so that it does not count.
void resetPeak()
{
    malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (!f.open(QIODevice::WriteOnly) || f.write("5") != 1)
        std::fprintf(stderr, "cannot reset the peak memory\n");
}

double peakMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// One corpus of the window case, kept as generated in `pristine`.
struct WindowCorpus {
    const char* name;
    QString root; // the folder the run scans, subfolders included
    QString pristine;
    QString listFile; // the item list file; empty: the project's own one item
    int decks = 0;
    int items = 0;
};

void copyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + file.mid(from.size());
        QDir().mkpath(QFileInfo(target).path());
        if (!QFile::copy(file, target))
            std::fprintf(stderr, "copy failed: %s\n", qPrintable(file));
    }
}

// The decks as generated, without the backups and changes of an earlier run;
// written out, so that no run pays for the other's writes.
void restoreCorpus(const WindowCorpus& c)
{
    QDir(c.root).removeRecursively();
    copyTree(c.pristine, c.root);
    ::sync();
}

std::shared_ptr<OptionSetting> everyLocation()
{
    auto o = std::make_shared<OptionSetting>();
    for (int l = 0; l < kLocationCount; ++l)
        LocationFlag(*o, static_cast<Location>(l)) = true;
    return o;
}

// Product numbers: every slide of a deck names two of 190, the list looks for them.
QString productName(int n) { return QStringLiteral("Product %1").arg(n, 3, 10, QLatin1Char('0')); }

WindowCorpus generateCorpus(
    const char* name, const QString& dir, int decks, int folders, int slides, int items, const QByteArray& picture)
{
    WindowCorpus c;
    c.name = name;
    c.root = dir + QLatin1Char('/') + QLatin1String(name);
    c.pristine = c.root + QStringLiteral(".pristine");
    c.decks = decks;
    c.items = items;
    std::printf(
        "generating %d decks of %d slides in %d folder(s): %s\n", decks, slides, folders, qPrintable(c.pristine));
    std::fflush(stdout);
    for (int i = 1; i <= decks; ++i) {
        const QString folder = folders > 1
            ? c.pristine + QStringLiteral("/folder%1").arg((i - 1) % folders + 1, 2, 10, QLatin1Char('0'))
            : c.pristine;
        QDir().mkpath(folder);
        fixturedeck::DeckSpec d = corpusDeck(i, slides, picture);
        for (fixturedeck::SlideSpec& s : d.slides)
            s.textBoxes.append(productName(i % 190 + 1) + QStringLiteral(" and ") + productName(i * 7 % 190 + 1));
        fixturedeck::Write(folder + QStringLiteral("/deck%1.pptx").arg(i, 4, 10, QLatin1Char('0')), d);
    }
    if (items > 1) {
        // The words of the decks, then product numbers; written by the list
        // export, as a user's list would be.
        FindAndReplaceItems list;
        const char* words[][2] = {{"Acme", "Zenith"}, {"Widget", "Sprocket"}, {"2023", "2024"}, {"Q3", "Q4"},
            {"Gizmo", "Gadget"}, {"Northwind", "Southwind"}, {"Contoso", "Fabrikam"}, {"old.acme", "new.acme"},
            {"Confidential", "Internal"}, {"roadmap", "plan"}};
        for (int n = 0; n < items; ++n) {
            const bool word = n < static_cast<int>(std::size(words));
            list.Add(word ? QString::fromUtf8(words[n][0]) : productName(n - 9),
                word ? QString::fromUtf8(words[n][1]) : QStringLiteral("Item %1").arg(n - 9, 3, 10, QLatin1Char('0')),
                everyLocation(), nullptr);
        }
        c.listFile = dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral("-items.csv");
        QString why;
        if (!list.ExportsList(c.listFile, &why))
            std::fprintf(stderr, "the list file could not be written: %s\n", qPrintable(why));
    }
    return c;
}

// The project of a job, as a user sets it up: the folder with its subfolders,
// every location, exact counts, backups for a replacement.
std::shared_ptr<Project> windowProject(const WindowCorpus& c, bool backups)
{
    auto p = std::make_shared<Project>();
    p->CustomProperies->Add(QStringLiteral("FindAndReplaceFilePath"), c.listFile);
    p->CustomProperies->Add(QStringLiteral("FindAndReplaceListSource"),
        c.listFile.isEmpty() ? QStringLiteral("INTERNAL") : QStringLiteral("EXTERNAL"));
    p->CustomProperies->Add(QStringLiteral("LANG"), QStringLiteral("English.lng"));
    if (c.listFile.isEmpty())
        p->FindAndReplaceList->Add(QStringLiteral("Acme"), QStringLiteral("Zenith"), everyLocation(), p);
    ProjectOptions& o = *p->options;
    o.FileToProcessSourceType = 0;
    o.FileToProcessFolderPath = c.root;
    o.Include_Subfolders = true;
    o.ComaSepAllowedExtensions = QStringLiteral("*.Ppt*"); // the window's own pattern
    o.RequiredFindAndReplaceCount = true;
    o.BackupMode = backups;
    return p;
}

// The options a run reads, to see that the window ran what the engine ran.
QString optionsText(const Project& p)
{
    const ProjectOptions& o = *p.options;
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
        .arg(o.FileToProcessSourceType)
        .arg(o.FileToProcessFolderPath)
        .arg(o.Include_Subfolders)
        .arg(o.ComaSepAllowedExtensions.toString())
        .arg(o.RequiredFindAndReplaceCount)
        .arg(o.BackupMode)
        .arg(o.CPUUsage)
        .arg(o.ProcessReadonlyFiles);
}

// Times the repaints of the progress window: any widget of it that is painted.
class RepaintWatch : public QObject {
public:
    QElapsedTimer clock;
    qint64 last = -1;
    qint64 longest = 0; // nanoseconds
    int paints = 0;

    // The time from the last repaint to the run's end counts as a gap too.
    void finish()
    {
        if (last >= 0)
            longest = std::max(longest, clock.nsecsElapsed() - last);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            auto* w = qobject_cast<QWidget*>(watched);
            if (w && qobject_cast<frmProcessingDocuments*>(w->window())) {
                const qint64 now = clock.nsecsElapsed();
                if (last >= 0)
                    longest = std::max(longest, now - last);
                last = now;
                ++paints;
            }
        }
        return false;
    }
};

// Notices raised outside the windows would be message boxes: none is expected.
struct NoticeRecorder : NoticeHandler {
    QStringList texts;
    void Notice(const QString& text) override { texts << text; }
};

struct JobFigures {
    QString name;
    double engine = 0, window = 0; // seconds, best round
    double engineCpu = 0, windowCpu = 0; // processor seconds, best round
    double enginePeak = 0, windowPeak = 0; // MB
    double longestGap = 0; // ms
    bool match = true;
};

int windowBench(int argc, char** argv)
{
    pp::KeepTimeZoneLoaded(); // as the program does
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    PrivateUserEnvironment env; // the program's settings stay out of the user's
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (!text.startsWith(QLatin1String("This plugin does not support")))
            previous(type, context, text);
    });
    QApplication app(argc, argv);
    int decks = 3000, folders = 30, listDecks = 300, items = 200, slides = 10, rounds = 3;
    QString dir, corpusChoice;
    bool keep = false, searchOnly = false, replacementOnly = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        auto number = [&](int& v) {
            if (i + 1 >= args.size())
                return false;
            v = std::max(1, args[++i].toInt());
            return true;
        };
        bool ok = true;
        if (args[i] == QLatin1String("--window"))
            ;
        else if (args[i] == QLatin1String("--decks"))
            ok = number(decks);
        else if (args[i] == QLatin1String("--folders"))
            ok = number(folders);
        else if (args[i] == QLatin1String("--list-decks"))
            ok = number(listDecks);
        else if (args[i] == QLatin1String("--items"))
            ok = number(items) && items >= 10;
        else if (args[i] == QLatin1String("--slides"))
            ok = number(slides);
        else if (args[i] == QLatin1String("--rounds"))
            ok = number(rounds);
        else if (args[i] == QLatin1String("--dir") && i + 1 < args.size())
            dir = args[++i];
        else if (args[i] == QLatin1String("--corpus") && i + 1 < args.size())
            corpusChoice = args[++i];
        else if (args[i] == QLatin1String("--keep"))
            keep = true;
        else if (args[i] == QLatin1String("--search-only"))
            searchOnly = true;
        else if (args[i] == QLatin1String("--replacement-only"))
            replacementOnly = true;
        else
            ok = false;
        if (!ok
            || (!corpusChoice.isEmpty() && corpusChoice != QLatin1String("many")
                && corpusChoice != QLatin1String("list"))) {
            std::fprintf(stderr,
                "usage: qv_bench --window [--corpus many | list] [--search-only | --replacement-only] "
                "[--decks N] [--folders N] [--list-decks N] [--items N (10 or more)] [--slides N] "
                "[--rounds N] [--dir PATH] [--keep]\n");
            return 2;
        }
    }
    QTemporaryDir temp;
    if (dir.isEmpty())
        dir = temp.path();
    temp.setAutoRemove(!keep);
    QDir().mkpath(dir);

    // The program's surroundings: its language file, an error log to watch,
    // services that answer Yes to the confirmation, the yield of main.cpp.
    SetProgramFolder(QStringLiteral(QV_BUILD_UI_DIR));
    gLangFile = QStringLiteral("English.lng");
    const QString logDir = dir + QStringLiteral("/log");
    QDir().mkpath(logDir);
    SetErrorLogFolder(logDir);
    FakeUiServices ui;
    SetUiServices(&ui);
    NoticeRecorder notices;
    SetNoticeHandler(&notices);
    WindowYield yield;

    const QByteArray picture = fixturedeck::NoisePng(20 * 1024);
    QList<WindowCorpus> corpora;
    if (corpusChoice != QLatin1String("list"))
        corpora.append(generateCorpus("many", dir, decks, folders, slides, 1, picture));
    if (corpusChoice != QLatin1String("many"))
        corpora.append(generateCorpus("list", dir, listDecks, 1, slides, items, picture));

    bool failed = false;
    auto loud = [&](const QString& text) {
        std::fprintf(stderr, "\n*** %s\n\n", qPrintable(text));
        failed = true;
    };
    auto checkLog = [&](const QString& part) {
        const QStringList entries = TakeErrorLog(logDir);
        if (!entries.isEmpty())
            loud(part + QStringLiteral(": %1 error log entries, first: %2").arg(entries.size()).arg(entries.first()));
        if (!notices.texts.isEmpty())
            loud(part + QStringLiteral(": notice: ") + notices.texts.join(QStringLiteral(" / ")));
        notices.texts.clear();
    };

    QList<JobFigures> figures;
    for (const WindowCorpus& c : corpora) {
        for (const bool replacing : {false, true}) {
            if ((replacing && searchOnly) || (!replacing && replacementOnly))
                continue;
            JobFigures f;
            f.name = QStringLiteral("%1 %2 (%3 decks, %4 item%5)")
                         .arg(QLatin1String(c.name),
                             replacing ? QStringLiteral("replacement+backups") : QStringLiteral("search"))
                         .arg(c.decks)
                         .arg(c.items)
                         .arg(c.items > 1 ? QStringLiteral("s") : QString());
            std::printf("\n%s\n", qPrintable(f.name));
            std::fflush(stdout);
            for (int round = 0; round < rounds; ++round) {
                auto project = windowProject(c, replacing);

                // 1. The engine alone: the count and the run, as the start command does them.
                restoreCorpus(c);
                SetYieldHandler(nullptr);
                Counter engine;
                project->Subscribe(&engine);
                int engineCount = 0;
                resetPeak();
                const Timing engineTime = measure([&] {
                    std::shared_ptr<FindAndReplaceItems> list;
                    if (!c.listFile.isEmpty()) {
                        list = std::make_shared<FindAndReplaceItems>();
                        if (!list->ImportList(c.listFile))
                            loud(QStringLiteral("the list file could not be read"));
                    }
                    engineCount = project->GetFileToProcessFileCount();
                    if (replacing)
                        project->Replacement(list, nullptr);
                    else
                        project->Search(list, nullptr);
                });
                const double enginePeak = peakMb();
                project->Unsubscribe(&engine);
                checkLog(QStringLiteral("engine"));
                std::printf("  engine: %.2f s, %.1f MB; %d changed, %d not changed, %d failed\n", engineTime.wall, enginePeak,
                    engine.changed, engine.unchanged, engine.failed);
                std::fflush(stdout);
                if (engineCount != c.decks || engine.documents != c.decks)
                    loud(QStringLiteral("the engine counted %1 and processed %2 documents of %3")
                             .arg(engineCount)
                             .arg(engine.documents)
                             .arg(c.decks));
                if (!engine.firstError.isEmpty())
                    loud(QStringLiteral("engine failure: ") + engine.firstError);

                // 2. The same job from the main window, started by its button.
                restoreCorpus(c);
                SetYieldHandler(&yield);
                gProject = project;
                const QString options = optionsText(*project);
                auto* w = new frmMain();
                w->show();
                QCoreApplication::processEvents();
                ui.messages.clear();
                RepaintWatch watch;
                app.installEventFilter(&watch);
                resetPeak();
                watch.clock.start();
                const double cpu0 = cpuSeconds();
                w->cmdStartReplacing[replacing ? 0 : 1]->click();
                const Timing windowTime{watch.clock.nsecsElapsed() / 1e9, cpuSeconds() - cpu0};
                const double windowPeak = peakMb();
                watch.finish();
                app.removeEventFilter(&watch);
                // The best round's times; the highest peak and the longest gap of any round.
                const bool first = round == 0;
                f.engine = first ? engineTime.wall : std::min(f.engine, engineTime.wall);
                f.engineCpu = first ? engineTime.cpu : std::min(f.engineCpu, engineTime.cpu);
                f.window = first ? windowTime.wall : std::min(f.window, windowTime.wall);
                f.windowCpu = first ? windowTime.cpu : std::min(f.windowCpu, windowTime.cpu);
                f.enginePeak = std::max(f.enginePeak, enginePeak);
                f.windowPeak = std::max(f.windowPeak, windowPeak);
                f.longestGap = std::max(f.longestGap, watch.longest / 1e6);

                frmProcessingDocuments* p = w->ProcessingWindow();
                const int changed = p ? p->trvChangedFiles->model()->rowCount() : -1;
                const int unchanged = p ? p->trvNotChangedFiles->model()->rowCount() : -1;
                const int errors = p ? p->trvErrors->model()->rowCount() : -1;
                std::printf("  window: %.2f s, %.1f MB; %d changed, %d not changed, %d failed; %d paint events, longest "
                            "gap %.0f ms\n",
                    windowTime.wall, windowPeak, changed, unchanged, errors, watch.paints, watch.longest / 1e6);
                f.match = f.match && changed == engine.changed && unchanged == engine.unchanged && errors == engine.failed
                    && w->TotalFileCount == c.decks;
                if (!f.match)
                    loud(QStringLiteral(
                        "RESULTS DIFFER: window %1/%2/%3 of %4 documents, engine %5/%6/%7 (changed/not changed/failed)")
                             .arg(changed)
                             .arg(unchanged)
                             .arg(errors)
                             .arg(w->TotalFileCount)
                             .arg(engine.changed)
                             .arg(engine.unchanged)
                             .arg(engine.failed));
                if (optionsText(*project) != options)
                    loud(QStringLiteral("the window ran other options: %1 instead of %2")
                             .arg(optionsText(*project), options));
                if (ui.messages.size() != 1)
                    for (const FakeMessage& m : ui.messages)
                        loud(QStringLiteral("window message: ") + m.text);
                checkLog(QStringLiteral("window"));

                // The progress window closes through its button, then the main window goes.
                if (p && p->IsComplited)
                    p->cmdOK->click();
                delete w;
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                SetYieldHandler(nullptr);
                gProject.reset();
            }
            figures.append(f);
        }
    }

    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("\nload average %.1f %.1f %.1f on %d processors\n", load[0], load[1], load[2],
        static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)));
    std::printf("best of %d round(s); elapsed time, and in brackets processor time\n", rounds);
    std::printf("%-50s %18s %18s %14s %10s %10s %12s  %s\n", "job", "engine", "window", "ratio", "engine MB",
        "window MB", "longest gap", "results");
    for (const JobFigures& f : figures)
        std::printf("%-50s %6.2f s (%6.2f s) %6.2f s (%6.2f s) %5.2fx (%5.2fx) %10.1f %10.1f %9.0f ms  %s\n",
            qPrintable(f.name), f.engine, f.engineCpu, f.window, f.windowCpu, f.window / f.engine,
            f.windowCpu / f.engineCpu, f.enginePeak, f.windowPeak, f.longestGap, f.match ? "match" : "DIFFER");
    std::printf("(goal: a repaint at least every 100 ms)\n");

    SetNoticeHandler(nullptr);
    SetUiServices(nullptr);
    SetProgramFolder(QString());
    return failed ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The window case needs a QApplication, which the engine case must not pay for.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--window") == 0)
            return windowBench(argc, argv);
    pp::KeepTimeZoneLoaded(); // as the program does
    QCoreApplication app(argc, argv);
    int decks = 200;
    int slides = 30;
    QString dir;
    bool keep = false;
    bool searchOnly = false; // for profiling the search alone
    bool replacementOnly = false; // and the replacement alone
    int rounds = 3;
    int largeDeck = 0; // slides of the one large deck; 0: the corpus
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--decks") && i + 1 < args.size())
            decks = args[++i].toInt();
        else if (args[i] == QLatin1String("--slides") && i + 1 < args.size())
            slides = args[++i].toInt();
        else if (args[i] == QLatin1String("--dir") && i + 1 < args.size())
            dir = args[++i];
        else if (args[i] == QLatin1String("--keep"))
            keep = true;
        else if (args[i] == QLatin1String("--search-only"))
            searchOnly = true;
        else if (args[i] == QLatin1String("--replacement-only"))
            replacementOnly = true;
        else if (args[i] == QLatin1String("--rounds") && i + 1 < args.size())
            rounds = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--large-deck") && i + 1 < args.size())
            largeDeck = std::max(1, args[++i].toInt());
        else {
            std::fprintf(stderr, "usage: qv_bench [--decks N] [--slides N] [--dir PATH] [--keep] [--search-only | --replacement-only] [--rounds N] [--large-deck N]\n");
            return 2;
        }
    }
    QTemporaryDir temp;
    if (dir.isEmpty())
        dir = temp.path();
    temp.setAutoRemove(!keep);
    const QString corpus = dir + QStringLiteral("/corpus");
    const QString scratch = dir + QStringLiteral("/scratch");
    QDir().mkpath(corpus);
    QDir().mkpath(scratch);

    QStringList paths;
    qint64 bytes = 0;
    if (largeDeck > 0) {
        // One ordinary deck of many slides, each with a title, 25 formatted
        // text boxes, a table and notes.
        decks = 1;
        std::printf("generating one deck of %d rich slides in %s\n", largeDeck, qPrintable(corpus));
        const QString p = corpus + QStringLiteral("/large.pptx");
        // Written by a child, so that the peak memory is the run's alone.
        const pid_t writer = ::fork();
        if (writer == 0) {
            hardening::WriteRichDeck(p, largeDeck);
            ::_exit(0);
        }
        int status = 0;
        if (writer < 0 || ::waitpid(writer, &status, 0) != writer || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "the large deck could not be written\n");
            return 1;
        }
        paths.append(p);
        bytes += QFileInfo(p).size();
    } else {
        std::printf("generating %d decks of %d slides in %s\n", decks, slides, qPrintable(corpus));
        const QByteArray picture = fixturedeck::NoisePng(300 * 1024);
        for (int i = 1; i <= decks; ++i) {
            const QString p = corpus + QStringLiteral("/deck%1.pptx").arg(i, 4, 10, QLatin1Char('0'));
            fixturedeck::Write(p, corpusDeck(i, slides, picture));
            paths.append(p);
            bytes += QFileInfo(p).size();
        }
    }
    const double mb = bytes / (1024.0 * 1024.0);
    std::printf("corpus: %.1f MB, %.0f KB per deck\n", mb, bytes / 1024.0 / decks);

    auto project = std::make_shared<Project>();
    project->options->FileToProcessSourceType = 0;
    project->options->FileToProcessFolderPath = corpus;
    project->options->ComaSepAllowedExtensions = QStringLiteral("*.ppt*");
    project->options->RequiredFindAndReplaceCount = true;
    project->options->RevisionDocumentPropertyName = QStringLiteral("Revision");
    project->options->RevisionDocumentPropertyIncrimentedBy = QStringLiteral("1");
    const char* items[][2] = {{"Acme", "Zenith"},         {"Widget", "Sprocket"},   {"2023", "2024"},
                              {"Q3", "Q4"},               {"Gizmo", "Gadget"},      {"Northwind", "Southwind"},
                              {"Contoso", "Fabrikam"},    {"old.acme", "new.acme"}, {"Confidential", "Internal"},
                              {"roadmap", "plan"}};
    for (const auto& it : items) {
        auto o = std::make_shared<OptionSetting>();
        for (int l = 0; l < kLocationCount; ++l)
            LocationFlag(*o, static_cast<Location>(l)) = true;
        project->FindAndReplaceList->Add(QString::fromUtf8(it[0]), QString::fromUtf8(it[1]), o, project);
    }
    Counter counter;
    project->Subscribe(&counter);

    // Each measure is the best of a few rounds, interleaved, so that a busy
    // machine flatters no side. Every run starts from the corpus as generated.
    const QString pristine = dir + QStringLiteral("/pristine");
    QDir().mkpath(pristine);
    for (const QString& p : paths)
        QFile::copy(p, pristine + QLatin1Char('/') + QFileInfo(p).fileName());
    auto restore = [&] {
        for (const QString& p : paths) {
            QFile::remove(p);
            QFile::copy(pristine + QLatin1Char('/') + QFileInfo(p).fileName(), p);
        }
    };
    auto best = [](Timing& b, const Timing& t) {
        b.wall = b.wall == 0 ? t.wall : std::min(b.wall, t.wall);
        b.cpu = b.cpu == 0 ? t.cpu : std::min(b.cpu, t.cpu);
    };
    Timing floor, search, replace;
    int searchFailed = 0;
    QString searchError;
    for (int round = 0; round < rounds; ++round) {
        if (round > 0)
            restore();
        best(floor, measure([&] { ioFloor(paths, scratch); }));
        for (const QString& p : paths)
            QFile::remove(scratch + QLatin1Char('/') + QFileInfo(p).fileName());
        if (project->GetFileToProcessFileCount() != decks) {
            std::fprintf(stderr, "document count differs\n");
            return 1;
        }
        if (!replacementOnly) {
            counter = Counter();
            best(search, measure([&] { project->Search(); }));
            searchFailed = counter.failed;
            searchError = counter.firstError;
            if (searchOnly)
                continue;
            restore();
        }
        project->GetFileToProcessFileCount();
        counter = Counter();
        best(replace, measure([&] { project->Replacement(); }));
    }

    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("\nload average %.1f on %d processors\n", load[0], static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)));
    std::printf("             elapsed   decks/s     MB/s   x floor  | processor  x floor\n");
    auto row = [&](const char* name, const Timing& t, const char* target) {
        std::printf("%-12s %6.2f s %8.1f %8.1f %8.2f  | %6.2f s %7.2f  %s\n", name, t.wall, decks / t.wall,
                    mb / t.wall, t.wall / floor.wall, t.cpu, t.cpu / floor.cpu, target);
    };
    row("I/O floor", floor, "");
    row("search", search, "(target 2x)");
    row("replacement", replace, "(target 3x)");
    std::printf("search: %d failed; replacement: %d changed, %d failed\n", searchFailed, counter.changed,
                counter.failed);
    std::printf("peak memory  %.1f MB%s\n", peakKb() / 1024.0, largeDeck > 0 ? "" : " (target < 100 MB)");
    if (!searchError.isEmpty())
        std::printf("first search failure: %s\n", qPrintable(searchError));
    if (!counter.firstError.isEmpty())
        std::printf("first replacement failure: %s\n", qPrintable(counter.firstError));
    project->Unsubscribe(&counter);
    return 0;
}
