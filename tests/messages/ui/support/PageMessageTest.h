#pragma once

#include "database/TdmProg.h"
#include "messages/ui/TfPageMessage.h"
#include "shell/TfApplication.h"

#include <QDir>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

class BoiteMessageScriptee;
class EditeurHtml;
class JournalSuivi;

// A running program for the message page's suites: an installation of its own (its "email.ini"
// naming SQLite unless told otherwise), the data module, the main window with a message page, a
// registry store and a scripted message box. Rows are written with plain SQL, as another
// workstation would have left them.
class PageMessageTest
{
public:
    enum class Fenetre
    {
        PageMessage, // the frame with the message page (its editor the stand-in)
        Programme    // the window `email` builds: services, the four pages, the real editor, the
                     // chooser at start; a copy of the sending client in the program folder and
                     // its settings file in a data folder of the installation's own
    };

    // `ini`: the Database section; empty means SQLite in the installation's data folder.
    // `editeur`: the HTML editor of the PageMessage form (the page's stand-in when none).
    explicit PageMessageTest(const QByteArray& ini = {}, Fenetre fenetre = Fenetre::PageMessage,
                             EditeurHtml* editeur = nullptr);
    ~PageMessageTest();

    // Shows the window, which runs the start-up, and waits for the steps after its first paint
    // (the page's reopening of IdMsg).
    bool Demarrer();
    const QString& Erreur() const { return m_erreur; }

    // The recipient and sending pages join the window, as in the program.
    void AjouterAutresPages();

    TfApplication& fenetre() { return *m_fenetre; }
    // How many times the PageMessage window asked the program to end.
    int Fins() const { return m_fins; }
    // The sending log of the Programme window.
    JournalSuivi* journal() { return m_journal.get(); }
    TfPageMessage& page() { return *m_page; }
    BoiteMessageScriptee& boite() { return *m_boite; }
    SGBD& base() { return *dmProg->Sgbd(); }

    QString Chemin(const QString& relatif) const { return QDir(m_dossier).filePath(relatif); }
    // A second program on this installation (a child started by the test) is given it here.
    static constexpr const char* VariableInstallation = "EMAIL_TEST_INSTALLATION";
    QString EcrireFichier(const QString& relatif, const QByteArray& octets);
    QByteArray LireFichier(const QString& chemin) const;

    void AjouterDossier(int indice, const QString& nom);
    // A message row as an older version left it (texts not yet in UTF-7 when dataEncodage is empty).
    void AjouterMessage(int indice, int dossier, const QString& nom, const QString& cheminHtml,
                        const QString& cheminTexte, bool html, bool texte, const QString& dataEncodage = {},
                        const QString& titre = QStringLiteral("Subject"),
                        const QString& expediteur = QStringLiteral("Sender"));
    QVariant Lire(const QString& colonne, int indiceMessage);
    // The first column of every row of the statement.
    QStringList LireTout(const QString& sql);
    void Executer(const QString& sql);
    // Opens the message through the page, as the chooser or the start-up would.
    bool Ouvrir(int indiceMessage);

private:
    QTemporaryDir m_racine;
    // The installation: the temporary folder, or the one the test's program named for its child.
    QString m_dossier = qEnvironmentVariable(VariableInstallation, m_racine.path());
    QString m_erreur;
    BoiteMessageScriptee* m_boite = nullptr;
    std::unique_ptr<TdmProg> m_module;
    std::unique_ptr<JournalSuivi> m_journal;
    std::unique_ptr<TfApplication> m_fenetre;
    TfPageMessage* m_page = nullptr;
    int m_fins = 0;
};
