#pragma once

#include <QString>

// One object an HTML body refers to (picture, Flash file, page): its name exactly as written in
// the HTML, its MIME type and whether it may be included in the sent mail.
class Objet
{
public:
    Objet() = default;
    Objet(const QString& nom, const QString& typeMime, bool peutInclure)
        : Nom(nom), TypeMime(typeMime), PeutInclure(peutInclure)
    {
    }

    QString Nom;
    QString TypeMime;
    bool PeutInclure = false;

    friend bool operator==(const Objet&, const Objet&) = default;
};
