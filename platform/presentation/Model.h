#pragma once
// Shared state of one open presentation inside the package implementation.
#include "Package.h"
#include "PowerPoint.h"

#include <memory>

namespace pp::detail {

struct Doc {
    std::unique_ptr<Package> pkg;
    QString path;
    bool closed = false;

    void check() const
    {
        if (closed)
            throw VbError(Err::PresentationClosed, QStringLiteral("The presentation %1 has been closed.").arg(path));
    }
    // "... of /ppt/slides/slide1.xml in deck.pptx", for the error log.
    QString where(const QString& what, const std::string& partName) const
    {
        return what + QStringLiteral(" of /") + QString::fromStdString(partName) + QStringLiteral(" in ") + path;
    }
};

std::shared_ptr<DocumentProperties> makeBuiltInProperties(std::shared_ptr<Doc> doc, Part* core, Part* app);
std::shared_ptr<DocumentProperties> makeCustomProperties(std::shared_ptr<Doc> doc, Part* custom);

} // namespace pp::detail
