// Settings files written: on any file, a value set (any bytes a line can hold) reads back as set,
// before and after the file is saved and read again, and every other key keeps its value.
#include "Verifier.h"
#include "core/FichierIni.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

struct Valeur
{
    QString section;
    QString cle;
    QByteArray octets;
};

QList<Valeur> Valeurs(const FichierIni& ini)
{
    QList<Valeur> valeurs;
    for (const QString& section : ini.sections())
        for (const QString& cle : ini.cles(section))
            valeurs.append({section, cle, ini.lireOctets(section, cle)});
    return valeurs;
}

// Names as the file compares them: blanks around dropped, case ignored.
bool MemeNom(const QString& a, const QString& b)
{
    const auto net = [](const QString& n) {
        qsizetype debut = 0, fin = n.size();
        while (debut < fin && (n.at(debut) == u' ' || n.at(debut) == u'\t'))
            ++debut;
        while (fin > debut && (n.at(fin - 1) == u' ' || n.at(fin - 1) == u'\t'))
            --fin;
        return n.mid(debut, fin - debut);
    };
    return net(a).compare(net(b), Qt::CaseInsensitive) == 0;
}

} // namespace

static int executer(const uint8_t* donnees, size_t taille)
{
    static QTemporaryDir dossier;
    const QString chemin = dossier.filePath(QStringLiteral("f.ini"));
    // The file, then triples section, key, value, split at NUL.
    const QList<QByteArray> parties =
        QByteArray(reinterpret_cast<const char*>(donnees), qsizetype(taille)).split('\0');
    {
        QFile fichier(chemin);
        if (!fichier.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        fichier.write(parties.first());
    }
    FichierIni ini(chemin);
    QList<Valeur> ecrites;
    for (qsizetype i = 1; i + 2 < parties.size() && ecrites.size() < 8; i += 3) {
        const QString section = QString::fromUtf8(parties.at(i));
        const QString cle = QString::fromUtf8(parties.at(i + 1));
        const QByteArray valeur = parties.at(i + 2);
        const QList<Valeur> avant = Valeurs(ini);
        if (!ini.ecrireOctets(section, cle, valeur))
            continue;
        VERIFIER(ini.lireOctets(section, cle) == valeur);
        for (const Valeur& v : avant)
            if (!(MemeNom(v.section, section) && MemeNom(v.cle, cle)))
                VERIFIER(ini.lireOctets(v.section, v.cle) == v.octets);
        ecrites.removeIf([&](const Valeur& v) { return MemeNom(v.section, section) && MemeNom(v.cle, cle); });
        ecrites.append({section, cle, valeur});
    }
    const QList<Valeur> toutes = Valeurs(ini);
    VERIFIER(ini.enregistrer());
    FichierIni relu(chemin);
    VERIFIER(relu.contenu() == ini.contenu());
    for (const Valeur& v : ecrites)
        VERIFIER(relu.lireOctets(v.section, v.cle) == v.octets);
    for (const Valeur& v : toutes)
        VERIFIER(relu.lireOctets(v.section, v.cle) == v.octets);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille)
{
    return VerifierLineaire([&] { return executer(donnees, taille); });
}
