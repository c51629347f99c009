#pragma once
// Reader of the language files: a plain INI text, looked up one value at a time.
#include <QString>

// Longest value handed out; longer values are cut.
constexpr int kMaxLngValueLength = 4095;

// The value of key in section of the file at filePath; empty when the file, the
// section or the key is missing. Section and key names are compared without
// regard to case, the first match wins, blanks around the value and one pair of
// enclosing quotes are dropped. UTF-8 (with or without BOM) and UTF-16 with BOM
// are read; a file that is not valid UTF-8 is read as Windows-1252.
QString ReadProfileString(const QString& filePath, const QString& section, const QString& key);
