// Temporary: the package implementation follows.
#include "PowerPoint.h"

namespace pp {
namespace {
class StubPresentations : public PresentationCollection {
public:
    int32_t Count() const override { return 0; }
    std::shared_ptr<Presentation> Item(int32_t) const override
    {
        throw VbError(VbErr::SubscriptOutOfRange, QStringLiteral("Subscript out of range"));
    }
    std::shared_ptr<Presentation> Open(const QString& fileName, bool, bool, bool) override
    {
        throw VbError(Err::NotAPackage, fileName + QStringLiteral(" cannot be opened yet"));
    }
};
class StubApplication : public Application {
public:
    std::shared_ptr<PresentationCollection> Presentations() override { return mP; }
    int32_t DisplayAlerts() const override { return mAlerts; }
    void SetDisplayAlerts(int32_t v) override { mAlerts = v; }
    int32_t AutomationSecurity() const override { return mSec; }
    void SetAutomationSecurity(int32_t v) override { mSec = v; }
    void Quit() override {}
    std::shared_ptr<StubPresentations> mP = std::make_shared<StubPresentations>();
    int32_t mAlerts = -1, mSec = 1;
};
} // namespace
std::shared_ptr<Application> Application::Create() { return std::make_shared<StubApplication>(); }
} // namespace pp
