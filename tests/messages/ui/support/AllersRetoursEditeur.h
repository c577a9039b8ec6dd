#pragma once

#include "messages/ui/EditeurHtml.h"
#include "support/AttenteSurSignaux.h"

#include <QDeadlineTimer>
#include <QObject>

#include <functional>

// One round trip to the editor's browser (after the browser is made when it is still to come),
// waited for by its answer.
inline bool Synchroniser(EditeurHtml& editeur, int ms = 60000)
{
    bool fait = false;
    AttenteSurSignaux reponse([&fait] { return fait; });
    QObject contexte;
    editeur.Actualiser(&contexte, [&] {
        fait = true;
        reponse.Regarder();
    });
    return reponse.Attendre(ms);
}

// Round trips until `condition` holds: what the user typed reaches the document, and what the page
// does with the editor's answers, over several of them.
inline bool AttendreParAllersRetours(EditeurHtml& editeur, const std::function<bool()>& condition,
                                     int ms = 60000)
{
    const QDeadlineTimer fin(ms);
    while (!condition())
        if (fin.hasExpired() || !Synchroniser(editeur, int(fin.remainingTime())))
            return false;
    return true;
}
