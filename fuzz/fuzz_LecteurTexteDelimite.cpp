// Delimited text: any bytes read without a crash, in linear time, or are refused as damaged; the
// records read, written back with every field quoted, read again the same, and the same whatever
// the size of the blocks the file is read by (the first byte picks the separator and a block size).
#include "Verifier.h"
#include "recipients/LecteurTexteDelimite.h"
#include "recipients/SourceImport.h"

#include <QFile>
#include <QTemporaryDir>

#include <array>

namespace {

bool Ecrire(const QString& chemin, const QByteArray& octets)
{
    QFile fichier(chemin);
    return fichier.open(QIODevice::WriteOnly | QIODevice::Truncate) && fichier.write(octets) == octets.size();
}

// Every record, or nothing (and the reason) when the file is refused.
bool LireTout(const QString& chemin, char separateur, QList<QList<QByteArray>>& enregistrements,
              qint64 tailleBloc = LecteurTexteDelimite::TailleBlocDefaut, QString* refus = nullptr)
{
    LecteurTexteDelimite lecteur(chemin, separateur, tailleBloc);
    try {
        lecteur.Ouvrir();
        QList<QByteArray> champs;
        while (lecteur.Lire(champs))
            enregistrements.append(champs);
    } catch (const ErreurSourceImport& erreur) {
        if (refus)
            *refus = erreur.Message();
        enregistrements.clear();
        return false;
    }
    return true;
}

} // namespace

static int executer(const uint8_t* donnees, size_t taille)
{
    static QTemporaryDir dossier;
    if (taille < 1)
        return 0;
    const char separateur = ",;\t|"[donnees[0] % 4];
    const qint64 tailleBloc = std::array<qint64, 8>{1, 2, 3, 4, 5, 8, 17, 64}[(donnees[0] / 4) % 8];
    const QByteArray octets(reinterpret_cast<const char*>(donnees) + 1, qsizetype(taille - 1));
    const QString chemin = dossier.filePath(QStringLiteral("f.csv"));
    if (!Ecrire(chemin, octets))
        return 0;
    QList<QList<QByteArray>> lus;
    QList<QList<QByteArray>> parPetitsBlocs;
    QString refus;
    QString refusParPetitsBlocs;
    const bool lisible = LireTout(chemin, separateur, lus, LecteurTexteDelimite::TailleBlocDefaut, &refus);
    VERIFIER(LireTout(chemin, separateur, parPetitsBlocs, tailleBloc, &refusParPetitsBlocs) == lisible);
    VERIFIER(parPetitsBlocs == lus);
    VERIFIER(refusParPetitsBlocs == refus);
    if (!lisible)
        return 0;
    QByteArray reecrit;
    for (const QList<QByteArray>& champs : lus) {
        for (qsizetype i = 0; i < champs.size(); ++i) {
            if (i > 0)
                reecrit += separateur;
            reecrit += '"' + QByteArray(champs.at(i)).replace('"', "\"\"") + '"';
        }
        reecrit += "\r\n";
    }
    VERIFIER(Ecrire(chemin, reecrit));
    QList<QList<QByteArray>> relus;
    VERIFIER(LireTout(chemin, separateur, relus));
    VERIFIER(relus == lus);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille)
{
    return VerifierLineaire([&] { return executer(donnees, taille); });
}
