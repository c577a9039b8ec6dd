// Import templates and mapping on a real SQLite database: the working description of any source
// path and table is found again (whatever their length), a template saved from it comes back with
// its mapping and password, and a new column name the mapping accepts can stand in SQL.
#include "Verifier.h"
#include "database/CompteursIdentifiants.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/MiseAJourSchema.h"
#include "database/SGBDSQLite.h"
#include "recipients/ConnexionsImport.h"
#include "recipients/CorrespondanceImport.h"
#include "recipients/ModelesImport.h"

#include <QCoreApplication>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>

namespace {

SGBD& Base()
{
    static int argc = 1;
    static char nom[] = "fuzz_ModelesImport";
    static char* argv[] = {nom, nullptr};
    static QCoreApplication application(argc, argv);
    static QTemporaryDir dossier;
    // Never destroyed: at exit Qt's connection list is gone before a static here would close.
    static SGBDSQLite* const sgbd = new SGBDSQLite;
    static const bool pret = [] {
        if (!sgbd->Connecter({}, dossier.filePath(QStringLiteral("email.db")), {}, {}))
            return false;
        MettreAJourSchemaBase(*sgbd, sgbd->Connexion());
        return true;
    }();
    VERIFIER(pret);
    return *sgbd;
}

void VerifierCle(const QString& texte, int longueur)
{
    const QString cle = ModelesImport::Cle(texte, longueur);
    VERIFIER(cle == ModelesImport::Cle(texte, longueur));
    VERIFIER(cle.size() <= longueur);
    const bool gardable =
        QStringView(texte).isValidUtf16() &&
        std::none_of(texte.cbegin(), texte.cend(), [](QChar c) { return c.unicode() < 0x20; });
    if (texte.size() > longueur)
        VERIFIER(ModelesImport::EstCleAbregee(cle, longueur));
    else if (!gardable)
        VERIFIER(ModelesImport::EstCleSubstituee(cle));
    else
        VERIFIER(cle == texte);
    // The key is stored as it stands.
    VERIFIER(QStringView(cle).isValidUtf16());
    for (const QChar c : cle)
        VERIFIER(c.unicode() >= 0x20);
    if (texte.size() > longueur || !gardable)
        VERIFIER(cle != ModelesImport::Cle(texte + u'x', longueur));
}

int Compter(SGBD& sgbd, const char* table, int indice)
{
    return sgbd.CompterLignesRequeteFormat("select * from %s where [Indice Import] = %d", table, indice);
}

} // namespace

static int executer(const uint8_t* donnees, size_t taille)
{
    // Parts split at NUL: path, table, password, template name, then mapping pairs.
    const QList<QByteArray> parties =
        QByteArray(reinterpret_cast<const char*>(donnees), qsizetype(taille)).split('\0');
    const auto partie = [&](int i) {
        return i < parties.size() ? QString::fromUtf8(parties.at(i)) : QString();
    };
    const QString chemin = ConnexionsImport::NomBase(partie(0));
    const QString table = partie(1);
    const QString motDePasse = partie(2);
    const QString nom = partie(3).isEmpty() ? QStringLiteral("T") : partie(3);
    VerifierCle(chemin, ModelesImport::LongueurChemin);
    VerifierCle(table, ModelesImport::LongueurTable);
    for (int i = 4; i < parties.size(); ++i) {
        const QString colonne = partie(i);
        if (CorrespondanceImport::RefuserNouveauNom(colonne).isEmpty())
            for (const QChar c : colonne)
                VERIFIER(c.unicode() >= 0x20 && !QStringLiteral("[]`\"'").contains(c));
    }
    const QString stocke = ModelesImport::MotDePasseStocke(motDePasse);
    VERIFIER(stocke.size() <= 100);
    VERIFIER(stocke.isEmpty() || ModelesImport::MotDePasseLu(stocke) == motDePasse);

    SGBD& sgbd = Base();
    CompteursIdentifiants compteurs(sgbd);
    int travail = ModelesImport::TrouverTravail(sgbd, chemin, table, 7, 2);
    if (travail < 0)
        travail = ModelesImport::CreerTravail(sgbd, compteurs, chemin, table, 7, 2);
    VERIFIER(ModelesImport::TrouverTravail(sgbd, chemin, table, 7, 2) == travail);
    sgbd.ExecuterRequeteFormat(
        "update Ent_Formats_Imports set [Mot De Passe] = %s where [Indice Import] = %d",
        sgbd.FormaterTexteSQL(stocke), travail);
    int correspondances = 0;
    QSet<QString> destinations; // a column takes one source (the table's key)
    for (int i = 4; i + 1 < parties.size() && correspondances < 20; i += 2) {
        const QString destination = partie(i).left(50);
        // Compared as the key compares them: as stored (the literal's blanks and U+FFFD), any case.
        const QString cle = sgbd.FormaterTexteSQL(destination).toLower();
        if (destinations.contains(cle))
            continue;
        destinations.insert(cle);
        ++correspondances;
        sgbd.ExecuterRequeteFormat(
            "insert into Det_Formats_Imports ([Indice Import], [Nom Champ Destinataire], "
            "[Nom Champ Import], [Taille], [Type]) values (%d, %s, %s, 50, 1)",
            travail, sgbd.FormaterTexteSQL(destination), sgbd.FormaterTexteSQL(partie(i + 1).left(50)));
    }
    const bool entier = ModelesImport::Cle(chemin, ModelesImport::LongueurChemin) == chemin &&
                        ModelesImport::Cle(table, ModelesImport::LongueurTable) == table;
    int modele = -1;
    try {
        modele = ModelesImport::Sauver(sgbd, compteurs, travail, nom, ModelesImport::Chercher(sgbd, nom));
    } catch (const ErreurBaseDeDonnees& e) {
        if (entier)
            std::fprintf(stderr, "refused: %s\n", e.what());
        VERIFIER(!entier); // only a source that cannot be kept whole is refused
    }
    if (modele >= 0) {
        VERIFIER(entier);
        VERIFIER(Compter(sgbd, "Det_Formats_Imports", modele) == correspondances);
        SourceModeleImport source;
        const int autre = ModelesImport::Charger(sgbd, compteurs, modele, 7, 3, source);
        VERIFIER(source.chemin == chemin && source.table == table);
        VERIFIER(source.motDePasseStocke == stocke);
        VERIFIER(ModelesImport::TrouverTravail(sgbd, chemin, table, 7, 3) == autre);
        VERIFIER(Compter(sgbd, "Det_Formats_Imports", autre) == correspondances);
        VERIFIER(ModelesImport::Charger(sgbd, compteurs, modele, 7, 3, source) == autre);
        ModelesImport::Supprimer(sgbd, autre);
        ModelesImport::Supprimer(sgbd, modele);
    }
    ModelesImport::Supprimer(sgbd, travail);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille)
{
    return executer(donnees, taille);
}
