#pragma once
#include "OptionSetting.h"

#include <QString>
#include <memory>

class Project;

// One find/replace item: texts, its own options and a non-owning back reference.
class FindAndReplaceItem {
public:
    std::shared_ptr<::OptionSetting> OptionSetting = std::make_shared<::OptionSetting>();
    std::weak_ptr<::Project> Project;
    QString ReplaceWith;
    QString FindWhat;
};
