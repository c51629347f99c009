// Imports a find/replace list file (.csv, .tab or .xls, chosen by
// QV_LIST_FORMAT at build time). A list that imports must export and import
// again to the same items; a failed import adds nothing.
//
// For .xls the input is a real workbook. A custom mutator takes its Workbook
// stream out of the compound file, mutates the BIFF records and wraps them
// again, so that the records get fuzzed and not only the container; now and
// then it mutates the raw bytes, which covers the container.
#include "FuzzSupport.h"
#include "OptionFlags.h"
#include "FindAndReplaceItems.h"
#include "Project.h"
#include "sheet/Sheet.h"

#include <cstring>
#include <memory>
#include <random>

#if QV_LIST_FORMAT == 2
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-utils.h>
#endif

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

#if QV_LIST_FORMAT == 0
const QString kFileName = QStringLiteral("list.csv");
#elif QV_LIST_FORMAT == 1
const QString kFileName = QStringLiteral("list.tab");
#else
const QString kFileName = QStringLiteral("list.xls");
#endif

QStringList describe(const FindAndReplaceItems& items)
{
    QStringList out;
    for (const auto& item : items) {
        out << item->FindWhat << item->ReplaceWith << fuzz::optionFlags(*item->OptionSetting);
    }
    return out;
}

#if QV_LIST_FORMAT == 2
void quietLog(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// libgsf warns on stderr about every damaged compound file, which buries
// the fuzzer's own output.
void quietGsf()
{
    static const bool ready = [] {
        gsf_init();
        const auto levels = static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING);
        g_log_set_handler("libgsf:msole", levels, quietLog, nullptr);
        g_log_set_handler(nullptr, levels, quietLog, nullptr);
        return true;
    }();
    (void)ready;
}

// The Workbook stream of a compound file, or false.
bool workbookOf(const uint8_t* data, size_t size, QByteArray& out)
{
    quietGsf();
    GsfInput* input = gsf_input_memory_new(data, static_cast<gsf_off_t>(size), FALSE);
    if (!input)
        return false;
    bool ok = false;
    if (GsfInfile* ole = gsf_infile_msole_new(input, nullptr)) {
        if (GsfInput* wb = gsf_infile_child_by_name(ole, "Workbook")) {
            const gsf_off_t n = gsf_input_size(wb);
            if (n >= 0 && n <= static_cast<gsf_off_t>(size)) {
                const guint8* p = n ? gsf_input_read(wb, static_cast<size_t>(n), nullptr) : nullptr;
                if (p || n == 0) {
                    out = QByteArray(reinterpret_cast<const char*>(p), static_cast<qsizetype>(n));
                    ok = true;
                }
            }
            g_object_unref(wb);
        }
        g_object_unref(ole);
    }
    g_object_unref(input);
    return ok;
}
#endif

} // namespace

#if QV_LIST_FORMAT == 2
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    std::minstd_rand rng(seed);
    QByteArray stream;
    if (rng() % 16 == 0 || !workbookOf(data, size, stream))
        return LLVMFuzzerMutate(data, size, maxSize);
    const qsizetype used = stream.size();
    stream.resize(used + 1024);
    const size_t n = LLVMFuzzerMutate(reinterpret_cast<uint8_t*>(stream.data()), static_cast<size_t>(used),
                                      static_cast<size_t>(stream.size()));
    stream.resize(static_cast<qsizetype>(n));
    QByteArray wrapped;
    try {
        wrapped = sheet::WrapWorkbookStream(stream);
    } catch (const sheet::SheetError&) {
        return LLVMFuzzerMutate(data, size, maxSize);
    }
    if (static_cast<size_t>(wrapped.size()) > maxSize)
        return LLVMFuzzerMutate(data, size, maxSize);
    std::memcpy(data, wrapped.constData(), static_cast<size_t>(wrapped.size()));
    return static_cast<size_t>(wrapped.size());
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
#if QV_LIST_FORMAT == 2
    quietGsf();
#endif
    const QString path = fuzz::pathFor(kFileName);
    fuzz::writeFile(path, data, size);

    FindAndReplaceItems items;
    if (!items.ImportList(path)) {
        fuzz::note(QStringLiteral("not imported"));
        if (items.Count() != 0)
            fuzz::fail("a failed import left items behind", QString::number(items.Count()));
        return 0;
    }
    for (const auto& item : items)
        if (!item->Project.lock() || item->Project.lock() != items.ImportProject)
            fuzz::fail("an imported item does not refer to the import's project");

    const QString copy = fuzz::pathFor(QStringLiteral("copy.") + kFileName.section(QLatin1Char('.'), -1));
    if (!items.ExportsList(copy))
        fuzz::fail("an imported list cannot be exported");
    FindAndReplaceItems again;
    if (!again.ImportList(copy))
        fuzz::fail("an exported list does not import");
    fuzz::expectSame(describe(items), describe(again), "an exported list imports differently",
                     "an exported list imports another number of items");
    fuzz::note(QStringLiteral("imported and exported, %1 items").arg(items.Count()));
    fuzz::removeFile(copy);
    return 0;
}
