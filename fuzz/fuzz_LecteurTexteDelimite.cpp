// Delimited text: any bytes read without a crash, in linear time, or are refused as damaged; the
// records read, written back with every field quoted, read again the same.
#include "Verifier.h"
#include "recipients/LecteurTexteDelimite.h"
#include "recipients/SourceImport.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

bool Ecrire(const QString& chemin, const QByteArray& octets)
{
    QFile fichier(chemin);
    return fichier.open(QIODevice::WriteOnly | QIODevice::Truncate) && fichier.write(octets) == octets.size();
}

// Every record, or nothing when the file is refused.
bool LireTout(const QString& chemin, char separateur, QList<QList<QByteArray>>& enregistrements)
{
    LecteurTexteDelimite lecteur(chemin, separateur);
    try {
        lecteur.Ouvrir();
        QList<QByteArray> champs;
        while (lecteur.Lire(champs))
            enregistrements.append(champs);
    } catch (const ErreurSourceImport&) {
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
    const QByteArray octets(reinterpret_cast<const char*>(donnees) + 1, qsizetype(taille - 1));
    const QString chemin = dossier.filePath(QStringLiteral("f.csv"));
    if (!Ecrire(chemin, octets))
        return 0;
    QList<QList<QByteArray>> lus;
    if (!LireTout(chemin, separateur, lus))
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
