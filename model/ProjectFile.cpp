// Project file reading and writing.
//
// A project file is a 12-byte header followed by the content of a PropertyBag:
//   offset 0  u16  0x2011, the variant type of an array of unsigned bytes
//   offset 2  u16  1, the number of dimensions
//   offset 4  i32  n, the number of bytes in the array
//   offset 8  i32  0, the lower bound of the array
//   offset 12 n bytes: the bag's content (byte form in PropertyBag.h)
// All little-endian. Bytes after the content are not part of the project.
//
// The bag's entries, in the order they are written (names are the file format,
// spelling included):
//   "FindReplaceItemsCount"                  integer
//   "AllowAlerts"                            Boolean
//   "BackupMode"                             Boolean
//   "ComaSepAllowedExtensions"               the option's value as held (empty, string ...)
//   "ExeLocationIncaseOfFailure"             string
//   "FileToProcessFilepath"                  string
//   "FileToProcessFolderPath"                string
//   "FileToProcessSourceType"                integer
//   "Include_Subfolders"                     Boolean
//   "KeepOriginalFileDate"                   Boolean
//   "ProcessLongestFindwhatFirst"            Boolean
//   "ProcessReadonlyFiles"                   Boolean
//   "RestartApplicationAfterFiles"           integer
//   "RestartApplicationAfterSeconds"         integer
//   "RevisionDocumentPropertyIncrimentedBy"  string
//   "RevisionDocumentPropertyName"           string
//   "PowerpointVersion"                      integer
//   "RequiredFindAndReplaceCount"            Boolean
//   "CPUUsage"                               Boolean
//   the 17 names of kStoredFlags             Boolean, the project-level OptionSetting
//   per item k = 0 .. n-1: "Item<k>FindWhat", "Item<k>ReplaceWith" (string), then
//                          "Item<k>" + each flag name (Boolean)
//   per custom property j = 1 .. m: "Propery<j>"  string: name "|" value
//   "CustomPropertyCount"                    integer
#include "ProjectFile.h"

#include "Project.h"
#include "PropertyBag.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>
#include <limits>

namespace {

constexpr int32_t kFileAccess = 75;        // "Path/File access error"
constexpr int32_t kPastEnd = 62;           // "Input past end of file"
constexpr int32_t kInvalidFormat = 321;    // "Invalid file format"
constexpr uint16_t kByteArrayTag = 0x2011; // VT_ARRAY | VT_UI1
constexpr int kHeaderSize = 12;

ProjectFileNotifier& notifier()
{
    static ProjectFileNotifier n;
    return n;
}

[[noreturn]] void objectNotSet()
{
    throw VbError(VbErr::ObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
}

[[noreturn]] void damaged(const QString& why)
{
    throw VbError(kInvalidFormat, QStringLiteral("Invalid file format (%1)").arg(why));
}

// The text after the last "." (the whole path when there is none).
bool hasProjectExtension(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? path : path.mid(dot + 1);
    return ext.compare(QLatin1String("vnq"), Qt::CaseInsensitive) == 0;
}

QString itemName(int32_t k, const char* part)
{
    return QStringLiteral("Item") + QString::number(k) + QLatin1String(part);
}

// The flags go under name (the prefix) followed by each flag name; name is a work buffer.
void writeFlags(PropertyBag& bag, QString& name, const OptionSetting& o)
{
    const qsizetype base = name.size();
    for (const StoredFlag& f : kStoredFlags) {
        name.truncate(base);
        name.append(QLatin1String(f.name));
        bag.WriteProperty(name, o.*f.member);
    }
    name.truncate(base);
}

void readFlags(const PropertyBag& bag, QString& name, OptionSetting& o)
{
    const qsizetype base = name.size();
    for (const StoredFlag& f : kStoredFlags) {
        name.truncate(base);
        name.append(QLatin1String(f.name));
        o.*f.member = BagToBoolean(bag.ReadProperty(name));
    }
    name.truncate(base);
}

// The 12 bytes in front of the bag's content.
QByteArray header(qsizetype contentSize)
{
    if (contentSize > std::numeric_limits<int32_t>::max() - kHeaderSize)
        throw VbError(VbErr::OutOfMemory, QStringLiteral("Out of memory"));
    QByteArray h(kHeaderSize, '\0');
    qToLittleEndian<uint16_t>(kByteArrayTag, h.data());
    qToLittleEndian<uint16_t>(1, h.data() + 2);
    qToLittleEndian<int32_t>(static_cast<int32_t>(contentSize), h.data() + 4);
    qToLittleEndian<int32_t>(0, h.data() + 8);
    return h;
}

// The bag's content of a project file; its length is checked against the file's size
// before anything is allocated.
QByteArray readWrapped(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw VbError(kFileAccess, QStringLiteral("Path/File access error"));
    const QByteArray header = f.read(kHeaderSize);
    if (header.size() != kHeaderSize)
        throw VbError(kPastEnd, QStringLiteral("Input past end of file"));
    const char* h = header.constData();
    if (qFromLittleEndian<uint16_t>(h) != kByteArrayTag)
        damaged(QStringLiteral("not a byte array"));
    if (qFromLittleEndian<uint16_t>(h + 2) != 1)
        damaged(QStringLiteral("array is not one-dimensional"));
    const int32_t n = qFromLittleEndian<int32_t>(h + 4);
    if (n < 0)
        damaged(QStringLiteral("negative length"));
    if (qFromLittleEndian<int32_t>(h + 8) != 0)
        damaged(QStringLiteral("lower bound not 0"));
    if (static_cast<qint64>(n) > f.size() - kHeaderSize)
        throw VbError(kPastEnd, QStringLiteral("Input past end of file"));
    const QByteArray content = f.read(n);
    if (content.size() != n)
        throw VbError(kPastEnd, QStringLiteral("Input past end of file"));
    return content;
}

} // namespace

void SetProjectFileNotifier(ProjectFileNotifier n) { notifier() = std::move(n); }

bool Project::SaveAsProject(QString& vFilepath, bool vIsReplace)
{
    Q_UNUSED(vIsReplace);
    Trap trap("SaveAsProject", ObjectKind::ClassModule, "Project");
    try {
        trap.line = 10;
        if (vFilepath.isEmpty())
            return false;

        trap.line = 20;
        const qsizetype slash = vFilepath.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            throw VbError(VbErr::InvalidArgument, QStringLiteral("Invalid procedure call or argument"));
        const QString folder = slash == 0 ? QStringLiteral("/") : vFilepath.left(slash);
        trap.line = 30;
        if (!QFileInfo(folder).isDir()) {
            if (notifier())
                notifier()(folder + QStringLiteral(" directory is not present."));
            return false;
        }

        trap.line = 40;
        if (!hasProjectExtension(vFilepath))
            vFilepath += QStringLiteral(".vnq");

        trap.line = 50;
        if (!options || !FindAndReplaceItemsOptionSetting || !FindAndReplaceList || !CustomProperies)
            objectNotSet();
        PropertyBag bag;
        bag.Reserve(37 + 19 * static_cast<qsizetype>(FindAndReplaceList->Count()) + CustomProperies->Count());
        const ProjectOptions& o = *options;
        bag.WriteProperty(QStringLiteral("FindReplaceItemsCount"), FindAndReplaceList->Count());
        bag.WriteProperty(QStringLiteral("AllowAlerts"), o.AllowAlerts);
        bag.WriteProperty(QStringLiteral("BackupMode"), o.BackupMode);
        bag.WriteProperty(QStringLiteral("ComaSepAllowedExtensions"), o.ComaSepAllowedExtensions);
        bag.WriteProperty(QStringLiteral("ExeLocationIncaseOfFailure"), o.ExeLocationIncaseOfFailure);
        bag.WriteProperty(QStringLiteral("FileToProcessFilepath"), o.FileToProcessFilepath);
        bag.WriteProperty(QStringLiteral("FileToProcessFolderPath"), o.FileToProcessFolderPath);
        bag.WriteProperty(QStringLiteral("FileToProcessSourceType"), o.FileToProcessSourceType);
        bag.WriteProperty(QStringLiteral("Include_Subfolders"), o.Include_Subfolders);
        bag.WriteProperty(QStringLiteral("KeepOriginalFileDate"), o.KeepOriginalFileDate);
        bag.WriteProperty(QStringLiteral("ProcessLongestFindwhatFirst"), o.ProcessLongestFindwhatFirst);
        bag.WriteProperty(QStringLiteral("ProcessReadonlyFiles"), o.ProcessReadonlyFiles);
        bag.WriteProperty(QStringLiteral("RestartApplicationAfterFiles"), o.RestartApplicationAfterFiles);
        bag.WriteProperty(QStringLiteral("RestartApplicationAfterSeconds"), o.RestartApplicationAfterSeconds);
        bag.WriteProperty(QStringLiteral("RevisionDocumentPropertyIncrimentedBy"),
                          o.RevisionDocumentPropertyIncrimentedBy);
        bag.WriteProperty(QStringLiteral("RevisionDocumentPropertyName"), o.RevisionDocumentPropertyName);
        bag.WriteProperty(QStringLiteral("PowerpointVersion"), o.PowerpointVersion);
        bag.WriteProperty(QStringLiteral("RequiredFindAndReplaceCount"), o.RequiredFindAndReplaceCount);
        bag.WriteProperty(QStringLiteral("CPUUsage"), o.CPUUsage);

        trap.line = 60;
        QString name;
        writeFlags(bag, name, *FindAndReplaceItemsOptionSetting);

        trap.line = 70;
        // A 32-bit counter: any number of items that the list can hold is saved.
        int32_t k = 0;
        for (const auto& item : *FindAndReplaceList) {
            if (!item || !item->OptionSetting)
                objectNotSet();
            bag.WriteProperty(itemName(k, "FindWhat"), item->FindWhat);
            bag.WriteProperty(itemName(k, "ReplaceWith"), item->ReplaceWith);
            name = itemName(k, "");
            writeFlags(bag, name, *item->OptionSetting);
            ++k;
        }

        trap.line = 80;
        int32_t j = 0;
        for (const auto& p : *CustomProperies) {
            if (!p)
                objectNotSet();
            ++j;
            bag.WriteProperty(QStringLiteral("Propery") + QString::number(j),
                              p->ProperyName + QLatin1Char('|') + p->PropertyValue);
        }
        bag.WriteProperty(QStringLiteral("CustomPropertyCount"), CustomProperies->Count());

        trap.line = 90;
        const QByteArray content = bag.Contents();
        const QByteArray head = header(content.size());

        // Written beside the target and renamed over it: a failure leaves the old file whole.
        trap.line = 100;
        QSaveFile f(vFilepath);
        // The log says why: a full disk reads differently from a folder that refuses.
        const auto refused = [&] {
            return VbError(kFileAccess,
                           QStringLiteral("Path/File access error (%1: %2)").arg(vFilepath, f.errorString()));
        };
        if (!f.open(QIODevice::WriteOnly))
            throw refused();
        trap.line = 110;
        if (f.write(head) != head.size() || f.write(content) != content.size())
            throw refused();
        trap.line = 120;
        if (!f.commit())
            throw refused();
        return true;
    } catch (...) {
        trap.log();
    }
    return false;
}

bool Project::LoadProject(const QString& vFilepath, int32_t& vError)
{
    Trap trap("LoadProject", ObjectKind::ClassModule, "Project");
    try {
        trap.line = 10;
        if (vFilepath.isEmpty() || !QFileInfo(vFilepath).isFile()) {
            vError = 1;
            return false;
        }
        trap.line = 20;
        if (!hasProjectExtension(vFilepath)) {
            vError = 2;
            return false;
        }

        trap.line = 30;
        PropertyBag bag;
        bag.SetContents(readWrapped(vFilepath));

        trap.line = 40;
        auto temp = std::make_shared<Project>();
        if (!temp->options || !temp->FindAndReplaceItemsOptionSetting || !temp->FindAndReplaceList
            || !temp->CustomProperies)
            objectNotSet();

        trap.line = 50;
        ProjectOptions& o = *temp->options;
        o.AllowAlerts = BagToBoolean(bag.ReadProperty(QStringLiteral("AllowAlerts")));
        o.BackupMode = BagToBoolean(bag.ReadProperty(QStringLiteral("BackupMode")));
        o.ComaSepAllowedExtensions = bag.ReadProperty(QStringLiteral("ComaSepAllowedExtensions"));
        o.ExeLocationIncaseOfFailure = BagToString(bag.ReadProperty(QStringLiteral("ExeLocationIncaseOfFailure")));
        o.FileToProcessFilepath = BagToString(bag.ReadProperty(QStringLiteral("FileToProcessFilepath")));
        o.FileToProcessFolderPath = BagToString(bag.ReadProperty(QStringLiteral("FileToProcessFolderPath")));
        o.FileToProcessSourceType = BagToInteger(bag.ReadProperty(QStringLiteral("FileToProcessSourceType")));
        o.Include_Subfolders = BagToBoolean(bag.ReadProperty(QStringLiteral("Include_Subfolders")));
        o.KeepOriginalFileDate = BagToBoolean(bag.ReadProperty(QStringLiteral("KeepOriginalFileDate")));
        o.ProcessLongestFindwhatFirst = BagToBoolean(bag.ReadProperty(QStringLiteral("ProcessLongestFindwhatFirst")));
        o.ProcessReadonlyFiles = BagToBoolean(bag.ReadProperty(QStringLiteral("ProcessReadonlyFiles")));
        o.RestartApplicationAfterFiles =
            BagToInteger(bag.ReadProperty(QStringLiteral("RestartApplicationAfterFiles")));
        o.RestartApplicationAfterSeconds =
            BagToInteger(bag.ReadProperty(QStringLiteral("RestartApplicationAfterSeconds")));
        o.RevisionDocumentPropertyIncrimentedBy =
            BagToString(bag.ReadProperty(QStringLiteral("RevisionDocumentPropertyIncrimentedBy")));
        o.RevisionDocumentPropertyName =
            BagToString(bag.ReadProperty(QStringLiteral("RevisionDocumentPropertyName")));
        o.PowerpointVersion = BagToInteger(bag.ReadProperty(QStringLiteral("PowerpointVersion")));
        o.RequiredFindAndReplaceCount = BagToBoolean(bag.ReadProperty(QStringLiteral("RequiredFindAndReplaceCount")));
        o.CPUUsage = BagToBoolean(bag.ReadProperty(QStringLiteral("CPUUsage")));

        trap.line = 60;
        QString name;
        readFlags(bag, name, *temp->FindAndReplaceItemsOptionSetting);

        // Every item has its two texts in the bag, so a count larger than the bag
        // can hold is damage, caught before the loop.
        trap.line = 70;
        const int32_t n = BagToInteger(bag.ReadProperty(QStringLiteral("FindReplaceItemsCount")));
        if (n < 0 || n > bag.Count() / 2)
            damaged(QStringLiteral("item count %1 beyond the content").arg(n));
        // The loaded items refer back to this project, not to the temporary one.
        const std::shared_ptr<Project> self = weak_from_this().lock();
        for (int32_t k = 0; k < n; ++k) {
            const QString findName = itemName(k, "FindWhat");
            const QString replaceName = itemName(k, "ReplaceWith");
            if (!bag.Contains(findName) || !bag.Contains(replaceName))
                damaged(QStringLiteral("item %1 missing").arg(k));
            auto os = std::make_shared<::OptionSetting>();
            name = itemName(k, "");
            readFlags(bag, name, *os);
            const QString findWhat = BagToString(bag.ReadProperty(findName));
            const QString replaceWith = BagToString(bag.ReadProperty(replaceName));
            if (!temp->FindAndReplaceList->Add(findWhat, replaceWith, os, self, QString()))
                objectNotSet();
        }

        trap.line = 80;
        const int32_t m = BagToInteger(bag.ReadProperty(QStringLiteral("CustomPropertyCount")));
        if (m < 0 || m > bag.Count())
            damaged(QStringLiteral("custom property count %1 beyond the content").arg(m));
        for (int32_t j = 1; j <= m; ++j) {
            const QString entry = BagToString(bag.ReadProperty(QStringLiteral("Propery") + QString::number(j)));
            // Split at the first "|" only: a value (a path) may hold one itself.
            const qsizetype bar = entry.indexOf(QLatin1Char('|'));
            if (bar < 0)
                throw VbError(VbErr::SubscriptOutOfRange, QStringLiteral("Subscript out of range"));
            if (!temp->CustomProperies->Add(entry.left(bar), entry.mid(bar + 1), QString()))
                objectNotSet();
        }

        trap.line = 90;
        options = temp->options;
        FindAndReplaceList = temp->FindAndReplaceList;
        FindAndReplaceItemsOptionSetting = temp->FindAndReplaceItemsOptionSetting;
        CustomProperies = temp->CustomProperies;
        return true;
    } catch (...) {
        trap.log();
    }
    vError = 3;
    return false;
}
