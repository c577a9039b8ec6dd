#pragma once

#include <QList>
#include <QPageLayout>
#include <QString>
#include <QStringList>

// A report template file: an XML document of ours under the name the reports folder gives it.
//
//   <report title="...">
//     <page size="A4" orientation="portrait" margins="10"/>        (these are the defaults)
//     <script>function helpers(...) { ... }</script>                 (any number)
//     <dataset name="links">script expression giving a SELECT</dataset>
//     <body>HTML with {{expression}}, {{#each dataset}}...{{/each}}, {{#if expression}}...{{/if}}</body>
//   </report>
//
// Expressions are JavaScript; see MoteurRapport for what they can reach.
class GabaritRapport
{
public:
    struct Jeu
    {
        QString nom;
        QString expressionSql;
    };

    // False with the reason in Erreur() (file and line) when the file cannot be read or parsed.
    bool Charger(const QString& chemin);
    const QString& Erreur() const { return m_erreur; }

    const QString& Titre() const { return m_titre; }
    const QPageLayout& MiseEnPage() const { return m_miseEnPage; }
    const QList<Jeu>& Jeux() const { return m_jeux; }
    const QStringList& Scripts() const { return m_scripts; }
    const QString& Corps() const { return m_corps; }

    // What a new page of a template is: A4 portrait, margins of 10 mm.
    static QPageLayout MiseEnPageParDefaut();

private:
    bool LirePage(const QString& taille, const QString& orientation, const QString& marges);

    QString m_erreur;
    QString m_titre;
    QPageLayout m_miseEnPage = MiseEnPageParDefaut();
    QList<Jeu> m_jeux;
    QStringList m_scripts;
    QString m_corps;
};
