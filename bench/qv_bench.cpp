// Speed and memory of a batch run: generates a corpus of decks, measures the
// I/O floor on it (copying every deck and inflating every XML part), then a
// search and a replacement of ten items over all 14 locations through Project.
//
//   qv_bench [--decks N] [--slides N] [--dir PATH] [--keep] [--search-only | --replacement-only] [--rounds N]
//   qv_bench --large-deck N [...]   one ordinary deck of N rich slides instead of the corpus
//
// Every figure is the best of N rounds (3 by default).
#include "DeckBuilder.h"
#include "Fixtures.h"
#include "presentation/PowerPoint.h"
#include "Project.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <zip.h>

namespace {

struct Counter : ProjectEvents {
    int documents = 0;
    int changed = 0;
    int failed = 0;
    QString firstError;
    void AfterFileProcess(const std::shared_ptr<CounterStatuses>& s) override
    {
        ++documents;
        if (s->FileStausAfterProcess == 1)
            ++changed;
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

} // namespace

int main(int argc, char** argv)
{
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
