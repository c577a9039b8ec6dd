// Report templates: any file loads or says why; a body, its scripts and its lists end within the
// engine's bounds (time, nesting, items, text), and a failure always says why.
#include "Verifier.h"
#include "campaigns/MoteurRapport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

// Writes the input to a template file, loads it into a fresh engine with small limits, one user
// function and one sample row, then produces the HTML. A refused load must leave an error text and
// ends the run there. Otherwise the HTML must fit the character limit, or the exception must carry
// a message, and the time is checked in both cases.
static int executer(const uint8_t* donnees, size_t taille)
{
    // QCoreApplication keeps references to argc and argv, so they must outlive this call. The
    // application and the folder are built on the first input and reused afterwards.
    static int argc = 1;
    static char nom[] = "fuzz_MoteurRapport";
    static char* argv[] = {nom, nullptr};
    static QCoreApplication application(argc, argv);
    static QTemporaryDir dossier;
    const QString chemin = dossier.filePath(QStringLiteral("en_Fuzz.fr3"));
    {
        // The inner block closes and flushes the file before the engine opens it by path. Truncate
        // drops what a longer previous input left.
        QFile fichier(chemin);
        if (!fichier.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        fichier.write(reinterpret_cast<const char*>(donnees), qint64(taille));
    }
    MoteurRapport moteur;
    MoteurRapport::Limites limites;
    limites.dureeMs = 1000;
    limites.elements = 20000;
    limites.caracteres = 1 << 20;
    moteur.DefinirLimites(limites);
    moteur.AjouterFonction(QStringLiteral("function Utf7ToWideString(chaine:String): WideString"));
    moteur.DefinirFonctionUtilisateur([](const QString&, const QVariantList& arguments) {
        return arguments.isEmpty() ? QVariant() : arguments.first();
    });
    moteur.DefinirLigne(QStringLiteral("tEntSuiviEnvoye"),
                        {{QStringLiteral("Indice Suivi"), 7},
                         {QStringLiteral("Nb Sent"), 9200},
                         {QStringLiteral("Message"), QStringLiteral("A <b> & c")},
                         {QStringLiteral("Vide"), QVariant()}});
    if (!moteur.ChargerDepuisFichier(chemin)) {
        VERIFIER(!moteur.Erreur().isEmpty());
        return 0;
    }
    QElapsedTimer chrono;
    chrono.start();
    try {
        const QString html = moteur.ProduireHtml();
        VERIFIER(html.size() <= limites.caracteres);
    } catch (const std::exception& e) {
        VERIFIER(*e.what() != '\0');
    }
    // The watchdog's bound, with room for a loaded machine.
    VERIFIER(chrono.elapsed() < limites.dureeMs + 4000);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille)
{
    return executer(donnees, taille);
}
