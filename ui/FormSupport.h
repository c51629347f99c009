#pragma once
// Small helpers of the main window's command files.
#include "ErrorLog.h"

#include <memory>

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
