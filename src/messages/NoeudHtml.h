#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// One node of a parsed HTML document. Names are kept as written; texts and attribute values are
// held decoded (entity references read), except the content of script and style elements.
struct NoeudHtml
{
    enum class Type
    {
        Document,
        Element,
        Texte,
        Commentaire,
        // "<!DOCTYPE ...>" and other "<!" or "<?" declarations: `texte` holds what stands between
        // the brackets.
        Declaration
    };

    struct Attribut
    {
        QString nom;
        // Absent for a minimised attribute ("<input checked>").
        std::optional<QString> valeur;
    };

    Type type = Type::Document;
    QString nom;
    QList<Attribut> attributs;
    QString texte;
    std::vector<std::unique_ptr<NoeudHtml>> enfants;

    // The value of the attribute of that name (any case); empty when absent.
    QString ValeurAttribut(const QString& nomAttribut) const
    {
        for (const auto& a : attributs)
            if (a.nom.compare(nomAttribut, Qt::CaseInsensitive) == 0)
                return a.valeur.value_or(a.nom);
        return {};
    }
};
