#pragma once
// Small helpers of the main window's command files.
#include "ErrorLog.h"

#include <QString>

#include <memory>

// The language file's section of the numbered messages.
inline const QString kGlobalMsg = QStringLiteral("global msg");

// The object behind a reference that must be set; the failure a missing one raises.
template <class T>
T& RequiredObject(T* p)
{
    if (!p)
        throw VbError(VbErr::ObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
    return *p;
}

template <class T>
T& RequiredObject(const std::shared_ptr<T>& p)
{
    return RequiredObject(p.get());
}

// The part of a path from its last "." to the end, dot included; empty without a ".".
inline QString ExtensionFrom(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : path.mid(dot);
}
