// The document list of a run: a folder scan or a document list file, through
// the allowed-file patterns.
#include "ProjectRun.h"

#include "General.h"

#include <QDir>

#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

namespace {

const char* kProject = "Project";

// One matcher of a pattern: a literal, any character, a digit, a bracket list or a run.
struct Token {
    enum Kind { Literal, AnyChar, Digit, List, Star } kind = Literal;
    QChar ch;
    bool negate = false;
    std::vector<std::pair<QChar, QChar>> ranges;

    bool matches(QChar c) const
    {
        switch (kind) {
        case Literal: return c == ch;
        case AnyChar: return true;
        case Digit: return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        case List: {
            bool in = false;
            for (const auto& r : ranges)
                if (c >= r.first && c <= r.second) {
                    in = true;
                    break;
                }
            return in != negate;
        }
        case Star: return true;
        }
        return false;
    }
};

[[noreturn]] void invalidPattern() { throw VbError(93, QStringLiteral("Invalid pattern string")); }

std::vector<Token> compile(const QString& pattern)
{
    std::vector<Token> tokens;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        Token t;
        if (c == QLatin1Char('*')) {
            if (!tokens.empty() && tokens.back().kind == Token::Star)
                continue;
            t.kind = Token::Star;
        } else if (c == QLatin1Char('?')) {
            t.kind = Token::AnyChar;
        } else if (c == QLatin1Char('#')) {
            t.kind = Token::Digit;
        } else if (c == QLatin1Char('[')) {
            const qsizetype close = pattern.indexOf(QLatin1Char(']'), i + 1);
            if (close < 0)
                invalidPattern();
            qsizetype j = i + 1;
            t.kind = Token::List;
            if (j < close && pattern.at(j) == QLatin1Char('!')) {
                t.negate = true;
                ++j;
            }
            // "[]" matches the empty text: it stands for nothing.
            if (j == close && !t.negate) {
                i = close;
                continue;
            }
            while (j < close) {
                const QChar lo = pattern.at(j);
                if (j + 2 < close && pattern.at(j + 1) == QLatin1Char('-')) {
                    const QChar hi = pattern.at(j + 2);
                    if (hi < lo)
                        invalidPattern();
                    t.ranges.emplace_back(lo, hi);
                    j += 3;
                } else {
                    t.ranges.emplace_back(lo, lo);
                    ++j;
                }
            }
            i = close;
        } else {
            t.kind = Token::Literal;
            t.ch = c;
        }
        tokens.push_back(std::move(t));
    }
    return tokens;
}

QString joinPath(const QString& folder, const QString& name)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

// Closes a folder handle on every way out.
struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

} // namespace

bool ProjectRun::Like(const QString& text, const QString& pattern)
{
    const std::vector<Token> tokens = compile(pattern);
    // Every token but the run matches exactly one character, so the classic
    // back-off to the last run is enough.
    size_t t = 0;
    qsizetype s = 0;
    size_t starToken = SIZE_MAX;
    qsizetype starText = 0;
    while (s < text.size()) {
        if (t < tokens.size() && tokens[t].kind == Token::Star) {
            starToken = t++;
            starText = s;
        } else if (t < tokens.size() && tokens[t].matches(text.at(s))) {
            ++t;
            ++s;
        } else if (starToken != SIZE_MAX) {
            t = starToken + 1;
            s = ++starText;
        } else {
            return false;
        }
    }
    while (t < tokens.size() && tokens[t].kind == Token::Star)
        ++t;
    return t == tokens.size();
}

QString ProjectRun::DecimalToBinary(int32_t value)
{
    Trap trap("DecimalToBinary", ObjectKind::ClassModule, kProject);
    try {
        trap.line = 10;
        if (value < 0)
            throw VbError(VbErr::InvalidArgument, QStringLiteral("Invalid procedure call or argument"));
        trap.line = 20;
        return value == 0 ? QStringLiteral("0") : QString::number(value, 2);
    } catch (...) {
        trap.log();
    }
    return {};
}

bool ProjectRun::CheckFileExt(const QStringList& patterns, const QString& path)
{
    Trap trap("CheckFileExt", ObjectKind::ClassModule, kProject);
    try {
        trap.line = 10;
        if (path.isEmpty() || !fsops::FileExists(path))
            return false;
        trap.line = 20;
        const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
        if (dot < 0)
            throw VbError(VbErr::InvalidArgument, QStringLiteral("Invalid procedure call or argument"));
        trap.line = 30;
        const QString tested = QLatin1Char('*') + path.mid(dot).toUpper();
        trap.line = 40;
        for (const QString& pattern : patterns) {
            if (Like(tested, pattern.toUpper()))
                return true;
        }
    } catch (...) {
        trap.log();
    }
    return false;
}

void ProjectRun::AddDocument(Project& project, const QString& path, FileIds& ids)
{
    // A backup is never a document: every backup path ends in ".bak".
    if (path.endsWith(QLatin1String(".bak")))
        return;
    // One document reached twice (a repeated line, another spelling, a link)
    // is listed once: a second pass would back up the changed file over the first backup.
    fsops::FileId id;
    if (!fsops::GetFileId(path, id) || !ids.insert(id).second)
        return;
    project.mFiles.append(path);
}

void ProjectRun::RetriveFolder(Project& project, const QString& folder, FileIds& ids)
{
    Trap trap("RetriveFolder", ObjectKind::ClassModule, kProject);
    QStringList subfolders;
    try {
        trap.line = 10;
        std::unique_ptr<DIR, DirCloser> dir(::opendir(fsops::Native(folder).constData()));
        if (!dir)
            fsops::ThrowErrno(errno, folder);
        trap.line = 20;
        QStringList names;
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(dir.get());
            if (!entry) {
                if (errno != 0)
                    fsops::ThrowErrno(errno, folder);
                break;
            }
            const QString name = QFile::decodeName(entry->d_name);
            if (name == QLatin1String(".") || name == QLatin1String(".."))
                continue;
            names.append(name);
        }
        dir.reset();
        // Directory order on Linux is arbitrary: list by name, as a file manager does,
        // so that results and logs come out in the same order every time.
        std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
            const int c = a.compare(b, Qt::CaseInsensitive);
            return c != 0 ? c < 0 : a < b;
        });
        for (const QString& name : names) {
            const QString path = joinPath(folder, name);
            // A failing entry costs that entry only.
            try {
                trap.line = 30;
                struct stat st {};
                if (::lstat(fsops::Native(path).constData(), &st) != 0)
                    fsops::ThrowErrno(errno, path);
                bool isFile = S_ISREG(st.st_mode);
                if (S_ISDIR(st.st_mode)) {
                    subfolders.append(path);
                } else if (S_ISLNK(st.st_mode)) {
                    // A link to a file is a document; a link to a folder is not
                    // followed, so a link loop cannot trap the scan.
                    struct stat target {};
                    if (::stat(fsops::Native(path).constData(), &target) != 0) {
                        if (errno == ENOENT || errno == ELOOP)
                            continue; // a dangling link names no file
                        fsops::ThrowErrno(errno, path);
                    }
                    isFile = S_ISREG(target.st_mode);
                }
                trap.line = 40;
                if (isFile && CheckFileExt(project.mPatterns, path))
                    AddDocument(project, path, ids);
            } catch (...) {
                trap.log();
            }
        }
    } catch (...) {
        trap.log();
    }
    if (!project.options->Include_Subfolders)
        return;
    for (const QString& sub : subfolders)
        RetriveFolder(project, sub, ids);
}

void ProjectRun::RetriveFile(Project& project, FileIds& ids)
{
    Trap trap("RetriveFile", ObjectKind::ClassModule, kProject);
    try {
        trap.line = 10;
        const QString listPath = project.options->FileToProcessFilepath;
        QFile file(listPath);
        if (!file.open(QIODevice::ReadOnly))
            throw VbError(53, QStringLiteral("File not found"));
        trap.line = 20;
        QByteArray data = file.readAll();
        file.close();
        if (data.isEmpty())
            return;
        trap.line = 30;
        if (data.startsWith("\xEF\xBB\xBF"))
            data.remove(0, 3);
        const QString text = QString::fromUtf8(data);
        // A relative line names a document next to the list, never one that
        // depends on the folder the program was started from.
        const QString base = QFileInfo(listPath).absolutePath();
        trap.line = 40;
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (QString line : lines) {
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            if (line.isEmpty())
                continue;
            if (!QDir::isAbsolutePath(line))
                line = joinPath(base, line);
            if (CheckFileExt(project.mPatterns, line))
                AddDocument(project, line, ids);
        }
    } catch (...) {
        trap.log();
    }
}

void ProjectRun::RebuildFileList(Project& project)
{
    project.mFiles.clear();
    FileIds ids;
    if (project.options->FileToProcessSourceType == 0)
        RetriveFolder(project, project.options->FileToProcessFolderPath, ids);
    else
        RetriveFile(project, ids);
}

int32_t ProjectRun::GetFileToProcessFileCount(Project& project)
{
    Trap trap("GetFileToProcessFileCount", ObjectKind::ClassModule, kProject);
    try {
        trap.line = 10;
        project.mFiles.clear();
        trap.line = 20;
        const QString patterns = project.options->ComaSepAllowedExtensions.toString();
        project.mPatterns = patterns.isEmpty() ? QStringList() : patterns.split(QLatin1Char(';'));
        FileIds ids;
        if (project.options->FileToProcessSourceType == 0) {
            trap.line = 30;
            if (!fsops::PathExists(project.options->FileToProcessFolderPath))
                return -1;
            trap.line = 40;
            RetriveFolder(project, project.options->FileToProcessFolderPath, ids);
        } else {
            trap.line = 50;
            if (!fsops::FileExists(project.options->FileToProcessFilepath))
                ShowNotice(QStringLiteral("File is not Available."));
            else
                RetriveFile(project, ids);
        }
    } catch (...) {
        trap.log();
    }
    return static_cast<int32_t>(project.mFiles.size());
}

QString ProjectRun::BackupPath(const QString& document)
{
    // Only a "." of the file name starts its extension: one in a folder name
    // would put the backup outside the document's folder, over a file of the user.
    const qsizetype slash = document.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = document.lastIndexOf(QLatin1Char('.'));
    if (dot > slash)
        return document.left(dot + 1) + QLatin1String("bak");
    return document + QLatin1String(".bak");
}

QStringList ProjectRun::BackupPaths(const QStringList& files)
{
    // Two spellings of one folder must meet: compare backups by their real folder.
    QHash<QString, QString> realFolders;
    auto key = [&](const QString& backup) {
        const qsizetype slash = backup.lastIndexOf(QLatin1Char('/'));
        const QString folder = slash < 0 ? QStringLiteral(".") : backup.left(slash + 1);
        auto it = realFolders.find(folder);
        if (it == realFolders.end()) {
            QString real = QFileInfo(folder).canonicalFilePath();
            if (real.isEmpty())
                real = QFileInfo(folder).absoluteFilePath();
            it = realFolders.insert(folder, real);
        }
        return *it + QLatin1Char('/') + backup.mid(slash + 1);
    };

    QStringList backups;
    std::vector<bool> own(static_cast<size_t>(files.size()), false);
    backups.reserve(files.size());
    for (const QString& f : files)
        backups.append(BackupPath(f));

    // Documents whose backups would meet take their own full path plus ".bak";
    // those paths differ from each other, so this settles after a few rounds.
    for (bool changed = true; changed;) {
        changed = false;
        QHash<QString, std::vector<qsizetype>> users;
        for (qsizetype i = 0; i < backups.size(); ++i)
            users[key(backups.at(i))].push_back(i);
        for (auto it = users.cbegin(); it != users.cend(); ++it) {
            if (it->size() < 2)
                continue;
            for (qsizetype i : *it) {
                if (!own[static_cast<size_t>(i)]) {
                    own[static_cast<size_t>(i)] = true;
                    backups[i] = files.at(i) + QLatin1String(".bak");
                    changed = true;
                }
            }
        }
    }
    return backups;
}

int32_t Project::GetFileToProcessFileCount() { return ProjectRun::GetFileToProcessFileCount(*this); }
