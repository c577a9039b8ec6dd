#pragma once

#include <QString>

// A file this process may read and not write, for the object's life: its write permissions taken
// away, and, for root (whom permissions do not stop), the file made immutable (chattr +i).
class FichierLectureSeule
{
public:
    explicit FichierLectureSeule(const QString& chemin);
    ~FichierLectureSeule();
    FichierLectureSeule(const FichierLectureSeule&) = delete;
    FichierLectureSeule& operator=(const FichierLectureSeule&) = delete;

    // Empty when the file is read-only now; otherwise why it could not be made so.
    const QString& Erreur() const { return m_erreur; }

private:
    QString m_chemin;
    QString m_erreur;
    bool m_immuable = false;
};
