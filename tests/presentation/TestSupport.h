/*
 * Gives each presentation test a scratch folder and an application. open writes a spec's built
 * entries as a zip and opens it, and keeps the entries in mEntries so tests can compare them with
 * the saved package. reopen opens the saved file again, and the free helpers reach a shape's text
 * or edit entries before they are written.
 */
#pragma once
// Shared set-up of the presentation tests: a scratch folder and an application.
#include "DeckBuilder.h"
#include "presentation/PowerPoint.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class DeckTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return mDir.filePath(name); }

    // Writes the deck and opens it.
    std::shared_ptr<pp::Presentation> open(const deck::DeckSpec& spec, const QString& name = QStringLiteral("deck.pptx"))
    {
        mEntries = deck::build(spec);
        deck::writeZip(path(name), mEntries);
        return mApp->Presentations()->Open(path(name), false, false, false);
    }
    std::shared_ptr<pp::Presentation> reopen(const QString& name = QStringLiteral("deck.pptx"))
    {
        return mApp->Presentations()->Open(path(name), false, false, false);
    }

    // The number of a failure, 0 when none.
    template <class F>
    static int32_t failure(F&& f)
    {
        try {
            f();
        } catch (const VbError& e) {
            return e.number();
        }
        return 0;
    }

    // Declared before mApp, so the application is destroyed before the folder and its files are
    // removed.
    QTemporaryDir mDir;
    std::shared_ptr<pp::Application> mApp = pp::Application::Create();
    deck::Entries mEntries;
};

inline std::shared_ptr<pp::TextRange> textOf(const std::shared_ptr<pp::Slide>& slide, int shape)
{
    return slide->Shapes()->Item(shape)->TextFrame()->TextRange();
}

// Replaces text inside one entry of a package being built.
inline void edit(deck::Entries& entries, const std::string& name, const std::string& from, const std::string& to)
{
    for (auto& [n, d] : entries) {
        if (n != name)
            continue;
        const size_t at = d.find(from);
        // A failing ASSERT here returns only from edit, not from the calling test; only the first
        // occurrence in the first entry with that name is replaced.
        ASSERT_NE(at, std::string::npos) << from << " not in " << name;
        d.replace(at, from.size(), to);
        return;
    }
    FAIL() << "no entry " << name;
}

inline std::string* entryData(deck::Entries& entries, const std::string& name)
{
    for (auto& [n, d] : entries)
        if (n == name)
            return &d;
    // Null when no entry has that name.
    return nullptr;
}
