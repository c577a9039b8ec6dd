#pragma once

#include <QString>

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

    // <the user's data folder>/email/recovery; empty when there is none.
    static QString DossierParDefaut();

    const QString& Chemin() const { return m_chemin; }
    bool Existe() const;
    // Written whole or not at all, readable by the user alone; the system's reason in *raison.
    bool Ecrire(const QString& texte, QString* raison = nullptr) const;
    std::optional<QString> Lire() const;
    void Supprimer() const;

private:
    QString m_chemin;
};
