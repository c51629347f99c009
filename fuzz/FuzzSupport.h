#pragma once
// Helpers shared by the fuzz targets: the readers under test take paths, so
// every input is written to a file in a folder of this process first.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

namespace fuzz {

// A private folder of this process, made on first use and removed at exit.
const QString& workDir();
// A path inside workDir().
QString pathFor(const QString& name);
// Writes the bytes (whole file); aborts when that is impossible, since every
// later result would be meaningless.
void writeFile(const QString& path, const uint8_t* data, size_t size);
void writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);
void removeFile(const QString& path);

// Reports a broken promise of the code under test and aborts, so that
// libFuzzer keeps the input.
[[noreturn]] void fail(const char* what, const QString& detail = {});

// Fails with `differs` (naming the first entry that differs) or, when only
// their number differs, with `countDiffers`, unless the lists are equal.
void expectSame(const QStringList& before, const QStringList& after, const char* differs, const char* countDiffers);

// Says on stderr what happened to an input when QV_FUZZ_VERBOSE is set, to
// see why a seed or a finding is refused.
void note(const QString& text);

// FNV-1a over the bytes, to pick test parameters from an input reproducibly.
uint32_t hashOf(const uint8_t* data, size_t size);

} // namespace fuzz
