#pragma once
// The one shape of the 1-based collections (items, result records, custom properties).
#include "ErrorLog.h"

#include <memory>
#include <vector>

template <class T>
class Collection {
public:
    explicit Collection(const char* className) : mClassName(className) {}

    // The entry at a 1-based position; a bad position is logged and gives no entry.
    std::shared_ptr<T> Item(int32_t index) const
    {
        Trap trap("Item", ObjectKind::ClassModule, mClassName);
        try {
            trap.line = 10;
            check(index);
            return mCol[static_cast<size_t>(index - 1)];
        } catch (...) {
            trap.log();
        }
        return nullptr;
    }
    std::shared_ptr<T> operator()(int32_t index) const { return Item(index); }

    int32_t Count() const { return static_cast<int32_t>(mCol.size()); }

    void Remove(int32_t index)
    {
        Trap trap("Remove", ObjectKind::ClassModule, mClassName);
        try {
            trap.line = 10;
            check(index);
            mCol.erase(mCol.begin() + (index - 1));
        } catch (...) {
            trap.log();
        }
    }

    // Enumeration in insertion order.
    auto begin() const { return mCol.begin(); }
    auto end() const { return mCol.end(); }

protected:
    void append(std::shared_ptr<T> entry) { mCol.push_back(std::move(entry)); }
    void reserve(size_t n) { mCol.reserve(n); }
    void clear() { mCol.clear(); }

private:
    void check(int32_t index) const
    {
        if (index < 1 || index > Count())
            throw VbError(VbErr::SubscriptOutOfRange, QStringLiteral("Subscript out of range"));
    }

    const char* mClassName;
    std::vector<std::shared_ptr<T>> mCol;
};
