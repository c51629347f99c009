/*
 * Builds the window caption: the name, " (Modified)" when modified, then " - " and kAppTitle.
 */
#include "Caption.h"

#include "modMain.h"

QString BuildCaption(const QString& vName, bool vIsModified)
{
    QString caption = vName;
    if (vIsModified)
        caption += QStringLiteral(" (Modified)");
    return caption + QStringLiteral(" - ") + kAppTitle;
}
