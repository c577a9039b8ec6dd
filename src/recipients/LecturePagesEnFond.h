#pragma once

#include "recipients/LecteurTexteMySQL.h"

#include <QByteArrayView>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Reads the pages of a statement paged by its key ahead, on a connection of its own (a copy of
// the source's, made and removed in its thread), while the caller writes the rows of the page
// before: the server builds the next page and the values become QVariants meanwhile. Rows come
// in order; one page waits while the next is read, so memory stays that of three pages whatever the rows.
// On MySQL the rows may come instead as the text export's lines, made from the server's bytes in
// this thread (LecteurTexteMySQL).
class LecturePagesEnFond
{
public:
    using Ligne = QList<QVariant>;
    // The statement (ready to run) of at most `lignes` rows after a key value (null: from the first).
    using RequetePage = std::function<QString(const QVariant& derniereCle, int lignes)>;

    LecturePagesEnFond(const QSqlDatabase& source, RequetePage requetePage, int colonneCle,
                       int lignesParPage);
    // The rows as lines of text of these column kinds (MySQL).
    LecturePagesEnFond(const QSqlDatabase& source, RequetePage requetePage, int colonneCle, int lignesParPage,
                       std::vector<LecteurTexteMySQL::Genre> genresTexte);
    // Stops reading and waits for the statement under way.
    ~LecturePagesEnFond();
    LecturePagesEnFond(const LecturePagesEnFond&) = delete;
    LecturePagesEnFond& operator=(const LecturePagesEnFond&) = delete;

    // The next row; false at the end of the rows, or when a page could not be read (Erreur()).
    bool Suivante(Ligne& ligne);
    // The next row's line (text mode), valid until the next call.
    bool SuivanteTexte(QByteArrayView& ligne);
    QString Erreur() const;

private:
    struct Page
    {
        std::vector<Ligne> lignes;
        LecteurTexteMySQL::Page texte;
        size_t Taille() const { return texte.fins.empty() ? lignes.size() : texte.fins.size(); }
    };

    void Lire(const QString& nomSource);
    void LirePages(QSqlDatabase& connexion);
    bool LirePage(QSqlDatabase& connexion, const QString& sql, Page& page, QVariant& derniereCle);
    bool PageSuivante();

    RequetePage m_requetePage;
    int m_colonneCle;
    int m_lignesParPage;
    std::unique_ptr<LecteurTexteMySQL> m_lecteurTexte;

    mutable std::mutex m_garde;
    std::condition_variable m_signal;
    std::deque<Page> m_pages;
    bool m_fin = false;
    bool m_arret = false;
    QString m_erreur;

    Page m_courante;
    size_t m_indice = 0;
    std::thread m_fil;
};
