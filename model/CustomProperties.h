/*
 * Holds the project's custom name/value pairs in insertion order, so a reader's position 1, 2 or 3
 * is simply the order of the Add calls. Add does not look for an existing name, so adding a name
 * twice gives two entries. A failure inside Add is logged and gives null.
 */
#pragma once
#include "Collection.h"

#include <QString>

class CustomProperty {
public:
    QString PropertyValue;
    QString ProperyName;
};

// The project's name/value pairs; readers address them by position
// (1 list file path, 2 list source, 3 language file).
class CustomProperties : public Collection<CustomProperty> {
public:
    CustomProperties() : Collection("CustomProperties") {}

    std::shared_ptr<CustomProperty> Add(const QString& ProperyName, const QString& PropertyValue,
                                        const QString& sKey = {})
    {
        Trap trap("Add", ObjectKind::ClassModule, "CustomProperties");
        try {
            trap.line = 10;
            auto p = std::make_shared<CustomProperty>();
            p->ProperyName = ProperyName;
            p->PropertyValue = PropertyValue;
            trap.line = 20;
            append(p);
            return p;
        } catch (...) {
            trap.log();
        }
        return nullptr;
    }
};
