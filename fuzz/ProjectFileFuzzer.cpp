// Loads a project file. A project that loads must save and load again to the
// same options, items and custom properties; a failed load leaves the
// project as it was.
#include "FuzzSupport.h"
#include "OptionFlags.h"
#include "Project.h"

#include <memory>

namespace {

// Flattens everything a save should keep into a list of strings. ComaSepAllowedExtensions goes in
// as its type name plus its text, so a change of stored type shows up. Then come the project-wide
// flags, each item's find, replace and flags, and each custom property, all in collection order.
QStringList describe(const Project& p)
{
    QStringList out;
    const ProjectOptions& o = *p.options;
    out << QStringLiteral("options %1 %2 %3 %4 %5 %6 %7 %8 %9")
               .arg(o.CPUUsage)
               .arg(o.RequiredFindAndReplaceCount)
               .arg(o.PowerpointVersion)
               .arg(o.RestartApplicationAfterSeconds)
               .arg(o.FileToProcessSourceType)
               .arg(o.RestartApplicationAfterFiles)
               .arg(o.ProcessReadonlyFiles)
               .arg(o.ProcessLongestFindwhatFirst)
               .arg(o.AllowAlerts)
        << QStringLiteral("%1 %2 %3").arg(o.KeepOriginalFileDate).arg(o.BackupMode).arg(o.Include_Subfolders)
        << QString::fromLatin1(o.ComaSepAllowedExtensions.typeName()) << o.ComaSepAllowedExtensions.toString()
        << o.FileToProcessFolderPath << o.ExeLocationIncaseOfFailure << o.RevisionDocumentPropertyIncrimentedBy
        << o.RevisionDocumentPropertyName << o.FileToProcessFilepath;
    out << fuzz::optionFlags(*p.FindAndReplaceItemsOptionSetting);
    for (const auto& item : *p.FindAndReplaceList)
        out << item->FindWhat << item->ReplaceWith << fuzz::optionFlags(*item->OptionSetting);
    for (const auto& prop : *p.CustomProperies)
        out << prop->ProperyName << prop->PropertyValue;
    return out;
}

// A project file with some of everything, written once: each input is loaded
// into a project that holds it, so that a failed load has something to keep.
const QString& knownProject()
{
    // The lambda runs once per process, and every later input reuses its file. The values are
    // non-default, so a load that cleared or overwrote them shows up in describe().
    static const QString path = [] {
        const QString file = fuzz::pathFor(QStringLiteral("known.vnq"));
        auto p = std::make_shared<Project>();
        p->options->FileToProcessFolderPath = QStringLiteral("/home/u/decks");
        p->options->ComaSepAllowedExtensions = QStringLiteral("*.pptx");
        p->options->RestartApplicationAfterFiles = 7;
        p->options->BackupMode = true;
        p->FindAndReplaceItemsOptionSetting->InSlides = true;
        auto os = std::make_shared<OptionSetting>();
        os->MatchCase = true;
        p->FindAndReplaceList->Add(QStringLiteral("Widget"), QStringLiteral("Gadget"), os, p);
        p->CustomProperies->Add(QStringLiteral("ListFile"), QStringLiteral("/a|b.csv"));
        // SaveAsProject takes the path by non-const reference, so it is given a copy, and file is
        // returned as built.
        QString target = file;
        if (!p->SaveAsProject(target))
            fuzz::fail("cannot write the known project");
        return file;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::pathFor(QStringLiteral("input.vnq"));
    fuzz::writeFile(path, data, size);

    // Each input is loaded over a project that already holds the known one, so a failed load has
    // state it must leave intact.
    auto project = std::make_shared<Project>();
    int32_t known = 0;
    if (!project->LoadProject(knownProject(), known))
        fuzz::fail("the known project does not load", QString::number(known));
    const QStringList before = describe(*project);
    int32_t error = 0;
    if (!project->LoadProject(path, error)) {
        fuzz::note(QStringLiteral("not loaded: %1").arg(error));
        // A refused input is accepted only with reason 3; any other number is reported.
        if (error != 3)
            fuzz::fail("a failed load gave an unexpected reason", QString::number(error));
        if (describe(*project) != before)
            fuzz::fail("a failed load changed the project");
        return 0;
    }
    // Every loaded item must refer back, through its weak reference, to the very project it was
    // loaded into.
    for (const auto& item : *project->FindAndReplaceList)
        if (item->Project.lock() != project)
            fuzz::fail("a loaded item does not refer to its project");

    QString copy = fuzz::pathFor(QStringLiteral("copy.vnq"));
    if (!project->SaveAsProject(copy))
        fuzz::fail("a loaded project cannot be saved");
    auto again = std::make_shared<Project>();
    if (!again->LoadProject(copy, error))
        fuzz::fail("a saved project does not load", QString::number(error));
    // The round trip must give an identical description: the same options, items, flags and
    // properties, in the same order.
    fuzz::expectSame(describe(*project), describe(*again), "a saved project loads differently",
                     "a saved project loads another number of entries");
    fuzz::note(QStringLiteral("loaded and saved, %1 items").arg(project->FindAndReplaceList->Count()));
    // The copy is removed only on this path, after every check has passed.
    fuzz::removeFile(copy);
    return 0;
}
