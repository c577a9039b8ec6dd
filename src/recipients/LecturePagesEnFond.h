#pragma once

#include "recipients/LecteurTexteMySQL.h"

#include <QByteArrayView>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <atomic>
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
// this thread (LecteurTexteMySQL). A source that is no statement (a file read forward) gives its
// pages through a function run in the reading thread; the window's thread then takes them without
// waiting (PrendrePage) when told one is there.
class LecturePagesEnFond
{
public:
    using Ligne = QList<QVariant>;
    // The statement (ready to run) of at most `lignes` rows after a key value (null: from the first).
    using RequetePage = std::function<QString(const QVariant& derniereCle, int lignes)>;
    // Fills `page` with up to `lignes` rows, in the reading thread; fewer rows end them. False with
    // `erreur` when they cannot be read; it should give up early once `arret` is set.
    using ProduirePage = std::function<bool(std::vector<Ligne>& page, int lignes, QString& erreur,
                                            const std::atomic_bool& arret)>;

    LecturePagesEnFond(const QSqlDatabase& source, RequetePage requetePage, int colonneCle,
                       int lignesParPage);
    // The rows as lines of text of these column kinds (MySQL).
    LecturePagesEnFond(const QSqlDatabase& source, RequetePage requetePage, int colonneCle, int lignesParPage,
                       std::vector<LecteurTexteMySQL::Genre> genresTexte);
    // Pages of a producer; `pagePrete` is called in the reading thread after each page and at the
    // end (it must only post to the taker's thread). The producer is destroyed in that thread.
    // Its pages never wait for the taker: it keeps every row anyway.
    LecturePagesEnFond(ProduirePage produire, int lignesParPage, std::function<void()> pagePrete);
    // Stops reading and waits for the statement under way.
    ~LecturePagesEnFond();
    // Tells the reading to stop, without waiting for it.
    void Arreter();
    LecturePagesEnFond(const LecturePagesEnFond&) = delete;
    LecturePagesEnFond& operator=(const LecturePagesEnFond&) = delete;

    // The next row; false at the end of the rows, or when a page could not be read (Erreur()).
    bool Suivante(Ligne& ligne);
    // The next row's line (text mode), valid until the next call.
    bool SuivanteTexte(QByteArrayView& ligne);
    // The encoding of the last line SuivanteTexte gave.
    TamponTexteExport::Encodage EncodageTexte() const { return m_courante.texte.texte.EncodageTexte(); }
    QString Erreur() const;
    // The next page when one is there, without waiting; `fin` tells that no other will come.
    bool PrendrePage(std::vector<Ligne>& page, bool& fin);

private:
    struct Page
    {
        std::vector<Ligne> lignes;
        LecteurTexteMySQL::Page texte;
        size_t Taille() const { return texte.fins.empty() ? lignes.size() : texte.fins.size(); }
    };

    void Lire(const QString& nomSource);
    void LirePages(QSqlDatabase& connexion);
    void LirePagesProduites();
    // Queues a page once there is room (false: stopped).
    bool Deposer(Page&& page);
    bool LirePage(QSqlDatabase& connexion, const QString& sql, Page& page, QVariant& derniereCle);
    bool PageSuivante();

    RequetePage m_requetePage;
    int m_colonneCle;
    int m_lignesParPage;
    size_t m_pagesEnAttente;
    std::unique_ptr<LecteurTexteMySQL> m_lecteurTexte;
    ProduirePage m_produire;
    std::function<void()> m_pagePrete;
    std::atomic_bool m_arretDemande = false;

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
