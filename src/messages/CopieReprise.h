#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The recovery copy of a body: what was typed in it and not yet written to its file, kept in the
// user's own data folder (a full or refused disk of the bodies does not stop it, and no other user
// reads it). A program killed, a power cut or a save the disk refused loses nothing: the message's
// next opening offers the copy back. The body file's absolute path names the copy, so that two
// databases pointing at one file share it, and two files never do.
class CopieReprise
{
public:
    // `dossier`: where the copies live; the per-user one when empty.
    explicit CopieReprise(const QString& cheminCorps, const QString& dossier = {});

    // The copy of what belongs to no file (the fields of a message): named by the key, the given
    // suffix as its extension.
    static CopieReprise PourCle(const QString& cle, const QString& suffixe, const QString& dossier = {});
    // A text set aside when the message could not be changed (the sending list, another user's
    // edit): a copy of its own, numbered, that the copy of later typing never overwrites.
    static CopieReprise NouvelleMiseDeCote(const QString& cheminCorps, const QString& dossier = {});
    // The copies set aside for the body, oldest number first.
    static QList<CopieReprise> MisesDeCote(const QString& cheminCorps, const QString& dossier = {});
    // The same for what belongs to no file, named as PourCle names it.
    static CopieReprise NouvelleMiseDeCotePourCle(const QString& cle, const QString& suffixe,
                                                  const QString& dossier = {});
    static QList<CopieReprise> MisesDeCotePourCle(const QString& cle, const QString& suffixe,
                                                  const QString& dossier = {});
    // Every copy of the body (its message deleted).
    static void SupprimerToutes(const QString& cheminCorps, const QString& dossier = {});

    // <the user's data folder>/email/recovery; empty when there is none.
    static QString DossierParDefaut();

    const QString& Chemin() const { return m_chemin; }
    bool Existe() const;
    // Written whole or not at all, readable by the user alone; the system's reason in *raison.
    bool Ecrire(const QString& texte, QString* raison = nullptr) const;
    std::optional<QString> Lire() const;
    void Supprimer() const;
    // A copy that cannot be read back moved out of the offers' way, next to them, under a name of
    // its own: the new path, empty when it could not be moved.
    QString Ecarter() const;
    // When the copy was last written (invalid when there is none).
    QDateTime Date() const;
    bool EstMiseDeCote() const { return m_numero > 0; }

private:
    CopieReprise(const QString& cheminCorps, const QString& dossier, int numero);
    CopieReprise(const QString& cle, const QString& suffixe, const QString& dossier, int numero, bool vide);
    // The first free number, and the numbers in use, of the copies `numerotee` names.
    static CopieReprise PremiereLibre(const std::function<CopieReprise(int)>& numerotee);
    static QList<CopieReprise> Numerotees(const std::function<CopieReprise(int)>& numerotee);

    QString m_chemin;
    int m_numero = 0;
};
