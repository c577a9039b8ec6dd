/*
 * Names a recovery file after a body's path or a free key, then reads, writes, lists, renames and
 * deletes it. The last constructor works the name out once into m_chemin; the methods go back to
 * the disk on each call. An empty m_chemin means there is nowhere to keep a copy, and every
 * operation then does nothing or reports failure. Number 0 is the copy of current typing, numbers
 * from 1 are the set-aside ones, which PremiereLibre and Numerotees reach through a function that
 * builds the copy of a given number.
 */
#include "messages/CopieReprise.h"

#include "core/FileFct.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

CopieReprise::CopieReprise(const QString& cheminCorps, const QString& dossier)
    : CopieReprise(cheminCorps, dossier, 0)
{
}

// The path is made absolute before hashing, so a relative and an absolute spelling of one file
// give one copy. The blank test reads the path as given: made absolute, a path of spaces would no
// longer look empty.
CopieReprise::CopieReprise(const QString& cheminCorps, const QString& dossier, int numero)
    : CopieReprise(QFileInfo(cheminCorps).absoluteFilePath(), QFileInfo(cheminCorps).suffix(), dossier,
                   numero, cheminCorps.trimmed().isEmpty())
{
}

CopieReprise::CopieReprise(const QString& cle, const QString& suffixe, const QString& dossier, int numero,
                           bool vide)
    : m_numero(numero)
{
    const QString racine = dossier.isEmpty() ? DossierParDefaut() : dossier;
    if (racine.isEmpty() || vide)
        return;
    // Hashing gives a name of fixed length without separators, whatever the key holds. Another
    // hash or another cut would leave the copies already on disk unfound.
    const QString empreinte = QString::fromLatin1(
        QCryptographicHash::hash(cle.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
    // With suffix "html", number 2 ends the name in "-set-aside-2.html" and number 0 in plain
    // ".html".
    const QString marque = numero > 0 ? QStringLiteral("-set-aside-%1").arg(numero) : QString();
    m_chemin = racine + QLatin1Char('/') + empreinte + marque + QLatin1Char('.') + suffixe;
}

CopieReprise CopieReprise::PourCle(const QString& cle, const QString& suffixe, const QString& dossier)
{
    return CopieReprise(cle, suffixe, dossier, 0, cle.isEmpty());
}

// Numbers are few (one per refused save of a message): the first free one is found by trying.
CopieReprise CopieReprise::PremiereLibre(const std::function<CopieReprise(int)>& numerotee)
{
    // With 1 and 3 on disk, 2 is returned. Nothing reserves the number: until the copy is written,
    // another call gives the same one.
    for (int numero = 1;; ++numero) {
        CopieReprise copie = numerotee(numero);
        if (copie.m_chemin.isEmpty() || !copie.Existe())
            return copie;
    }
}

QList<CopieReprise> CopieReprise::Numerotees(const std::function<CopieReprise(int)>& numerotee)
{
    const CopieReprise premiere = numerotee(1);
    if (premiere.m_chemin.isEmpty())
        return {};
    // The name's first part (the key's hash) and the mark, then the number and the extension.
    const QFileInfo base(premiere.m_chemin);
    // "<hash>-set-aside-1.html" is cut at its first dot, then loses its "1", which leaves
    // "<hash>-set-aside-".
    const QString prefixe = base.fileName().section(u'.', 0, 0).chopped(1);
    QList<CopieReprise> copies;
    const QStringList noms = QDir(base.path()).entryList({prefixe + u'*'}, QDir::Files);
    for (const QString& nom : noms) {
        bool nombre = false;
        const int numero = nom.mid(prefixe.size()).section(u'.', 0, 0).toInt(&nombre);
        if (!nombre || numero <= 0)
            continue;
        CopieReprise copie = numerotee(numero);
        // Rebuilding the name and comparing it drops what only looks alike: another extension,
        // "03" for 3, or a copy that Ecarter renamed to "….html.damaged".
        if (QFileInfo(copie.m_chemin).fileName() == nom)
            copies.append(copie);
    }
    // The folder lists by name, which would put 10 before 2.
    std::sort(copies.begin(), copies.end(),
              [](const CopieReprise& a, const CopieReprise& b) { return a.m_numero < b.m_numero; });
    return copies;
}

CopieReprise CopieReprise::NouvelleMiseDeCote(const QString& cheminCorps, const QString& dossier)
{
    return PremiereLibre([&](int numero) { return CopieReprise(cheminCorps, dossier, numero); });
}

QList<CopieReprise> CopieReprise::MisesDeCote(const QString& cheminCorps, const QString& dossier)
{
    return Numerotees([&](int numero) { return CopieReprise(cheminCorps, dossier, numero); });
}

CopieReprise CopieReprise::NouvelleMiseDeCotePourCle(const QString& cle, const QString& suffixe,
                                                     const QString& dossier)
{
    return PremiereLibre(
        [&](int numero) { return CopieReprise(cle, suffixe, dossier, numero, cle.isEmpty()); });
}

QList<CopieReprise> CopieReprise::MisesDeCotePourCle(const QString& cle, const QString& suffixe,
                                                     const QString& dossier)
{
    return Numerotees([&](int numero) { return CopieReprise(cle, suffixe, dossier, numero, cle.isEmpty()); });
}

void CopieReprise::SupprimerToutes(const QString& cheminCorps, const QString& dossier)
{
    // Number 0 is removed on its own because the list below holds numbers from 1 only.
    CopieReprise(cheminCorps, dossier).Supprimer();
    for (const CopieReprise& copie : MisesDeCote(cheminCorps, dossier))
        copie.Supprimer();
}

QDateTime CopieReprise::Date() const
{
    return Existe() ? QFileInfo(m_chemin).lastModified() : QDateTime();
}

QString CopieReprise::DossierParDefaut()
{
    const QString donnees = DonnerDossierDonneesAppli();
    // Without this test, an empty data folder would give "/email/recovery" at the root of the
    // disk.
    return donnees.isEmpty() ? QString() : donnees + QStringLiteral("/email/recovery");
}

bool CopieReprise::Existe() const
{
    return !m_chemin.isEmpty() && QFileInfo(m_chemin).isFile();
}

bool CopieReprise::Ecrire(const QString& texte, QString* raison) const
{
    if (m_chemin.isEmpty()) {
        if (raison)
            *raison = QStringLiteral("there is no data folder for this user");
        return false;
    }
    const QString dossier = QFileInfo(m_chemin).path();
    if (!QDir().mkpath(dossier)) {
        if (raison)
            *raison = QStringLiteral("the folder %1 could not be created").arg(dossier);
        return false;
    }
    // Applied at each write, so a folder that already existed is narrowed too, including one the
    // caller chose. The owner's execute right is what lets files inside be reached.
    QFile::setPermissions(dossier, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QString erreur;
    if (EcrireFichierPrive(m_chemin, texte.toUtf8(), &erreur))
        return true;
    if (raison)
        *raison = erreur;
    return false;
}

// An empty copy gives an empty string; no value means the file is absent or could not be opened.
std::optional<QString> CopieReprise::Lire() const
{
    QFile fichier(m_chemin);
    if (m_chemin.isEmpty() || !fichier.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(fichier.readAll());
}

void CopieReprise::Supprimer() const
{
    if (!m_chemin.isEmpty())
        QFile::remove(m_chemin);
}

QString CopieReprise::Ecarter() const
{
    if (m_chemin.isEmpty())
        return {};
    QString cible = m_chemin + QStringLiteral(".damaged");
    // QFile::rename refuses an existing target, so a free name is sought first: ".damaged", then
    // ".damaged2", ".damaged3". m_chemin keeps the old path.
    for (int numero = 2; QFileInfo::exists(cible); ++numero)
        cible = m_chemin + QStringLiteral(".damaged%1").arg(numero);
    return QFile::rename(m_chemin, cible) ? cible : QString();
}
