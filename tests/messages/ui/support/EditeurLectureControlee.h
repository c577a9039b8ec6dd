#pragma once

#include "messages/ui/EditeurHtmlSimple.h"

#include <functional>

// The plain stand-in editor whose source reading a test controls: a hook runs inside each reading
// (as the real editor's wait runs the event loop there), and the editor can be made to answer
// nothing (as one whose document is not ready in time).
class EditeurLectureControlee : public EditeurHtmlSimple
{
public:
    using EditeurHtmlSimple::EditeurHtmlSimple;

    bool repond = true;
    std::function<void()> pendantLecture;

    std::optional<QString> LireSource() const override
    {
        if (pendantLecture)
            pendantLecture();
        if (!repond)
            return std::nullopt;
        return EditeurHtmlSimple::LireSource();
    }
};
