#pragma once

#include "messages/ui/EditeurHtmlSimple.h"

// The plain stand-in editor whose source reading a test controls: it can be made to answer
// nothing (as one whose document is not ready in time).
class EditeurLectureControlee : public EditeurHtmlSimple
{
public:
    using EditeurHtmlSimple::EditeurHtmlSimple;

    bool repond = true;

    std::optional<QString> LireSource() const override
    {
        if (!repond)
            return std::nullopt;
        return EditeurHtmlSimple::LireSource();
    }
};
